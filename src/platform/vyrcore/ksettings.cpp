/*
 * Keeps settings as typed values in memory and turns them into XML and back. KSettings handles put
 * their group before the key and go to the one bound store on each call; that store is created on
 * first use and starts empty, so load() or setFilePath() must run before saved values are seen. A
 * store guards its values with one mutex and its change handler with another, and releases the
 * first before it calls the handler. Saving serialises a copy of the values and replaces the file
 * through a temporary; loading parses into a local map, so a bad file leaves memory as it was.
 */
#include "vyrcore/ksettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtGui/QColor>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "vyrrender/core/vyrtempfile.h"

namespace {

constexpr int kMaxDepth = 32;

// Text that an XML parser would change (control characters, a carriage
// return, lone surrogates) is kept as Base64 instead.
bool isPlainXmlText(const QString &s)
{
    for (int i = 0; i < s.size(); ++i) {
        const ushort c = s.at(i).unicode();
        if (c < 0x20 && c != '\n' && c != '\t')
            return false;
        // These two code units are not XML characters, so a reader would refuse the whole
        // document.
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        // A high surrogate needs a low one right after it. The pair is stepped over as a whole, or
        // its second half would be taken for a lone one below.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// The text form of sizes, points and rectangles: a size of 640 by 480 becomes "640 480". splitInts
// reads it back.
QString joinInts(std::initializer_list<int> values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

// The number of parts must match count exactly and each must fit an int. Rely on out only when the
// result is true.
bool splitInts(const QString &text, int count, int *out)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Writes one value element and calls itself for the items of lists and maps. The key is null for
// list items, which are told apart by their order alone. The type attribute written here is what
// Parser::readValue chooses its branch by, so a new type needs a branch in both.
void writeValue(QXmlStreamWriter &w, const QString *key, const QVariant &v, int depth)
{
    if (depth > kMaxDepth)
        return;
    // Writes a value without children. The attributes must come before the text, since the writer
    // closes the start tag at the first characters.
    auto element = [&](const char *type, const QString &text) {
        w.writeStartElement(QStringLiteral("value"));
        if (key)
            w.writeAttribute(QStringLiteral("key"), *key);
        w.writeAttribute(QStringLiteral("type"), QLatin1String(type));
        w.writeCharacters(text);
        w.writeEndElement();
    };
    auto text = [&](const QString &s) {
        if (isPlainXmlText(s))
            element("string", s);
        else
            element("string64", QString::fromLatin1(s.toUtf8().toBase64()));
    };
    switch (v.userType()) {
    case QMetaType::Bool:
        element("bool", v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    // Narrower integers share the element of the wider type, so a short comes back from the file
    // as an int.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        element("int", QString::number(v.toInt()));
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        element("uint", QString::number(v.toUInt()));
        return;
    case QMetaType::LongLong:
    case QMetaType::Long:
        element("longlong", QString::number(v.toLongLong()));
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        element("ulonglong", QString::number(v.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to get the same double back; the default of 6 would
        // round 0.1234567 to 0.123457.
        element("double", QString::number(v.toDouble(), 'g', 17));
        return;
    case QMetaType::QString:
        text(v.toString());
        return;
    case QMetaType::QByteArray:
        // Raw bytes may hold anything, zeros included, so they go through Base64 whatever their
        // content.
        element("bytes", QString::fromLatin1(v.toByteArray().toBase64()));
        return;
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        element("size", joinInts({s.width(), s.height()}));
        return;
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        element("point", joinInts({p.x(), p.y()}));
        return;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        element("rect", joinInts({r.x(), r.y(), r.width(), r.height()}));
        return;
    }
    case QMetaType::QColor:
        // Alpha comes first and is kept: opaque red is written as "#ffff0000".
        element("color", v.value<QColor>().name(QColor::HexArgb));
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const bool strings = v.userType() == QMetaType::QStringList;
        w.writeStartElement(QStringLiteral("value"));
        if (key)
            w.writeAttribute(QStringLiteral("key"), *key);
        w.writeAttribute(QStringLiteral("type"), strings ? QStringLiteral("stringlist") : QStringLiteral("list"));
        // toList() also turns a string list into variants, so both kinds share this loop; the type
        // attribute alone keeps them apart for the reader.
        for (const QVariant &item : v.toList())
            writeValue(w, nullptr, item, depth + 1);
        w.writeEndElement();
        return;
    }
    case QMetaType::QVariantMap: {
        w.writeStartElement(QStringLiteral("value"));
        if (key)
            w.writeAttribute(QStringLiteral("key"), *key);
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("map"));
        const QVariantMap map = v.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            // A key stands in an attribute, and the Base64 form exists only for element text, so
            // an entry whose key is not plain is left out.
            if (!isPlainXmlText(it.key()))
                continue;
            writeValue(w, &it.key(), it.value(), depth + 1);
        }
        w.writeEndElement();
        return;
    }
    default:
        if (!v.isValid())
            return;
        // Other types that have a text form are stored as strings and come back as strings;
        // KSettings::value() converts them again by the type of the caller's default.
        if (v.canConvert<QString>())
            text(v.toString());
        else
            qWarning("KSettings: a value of type %s cannot be stored", v.typeName());
        return;
    }
}

// Reads one document from front to back, so an object serves a single run(). Each helper leaves
// the reader at a known place: nextElement() on a start tag when true, readValue() on the end tag
// of the value it read. Failures put their reason into m_error, which run() hands to the caller.
class Parser {
public:
    explicit Parser(const QByteArray &xml) : m_reader(xml) {}

    bool run(QMap<QString, QVariant> &out, QString *error)
    {
        // Collected apart from out, which is assigned only after the whole document has passed.
        QMap<QString, QVariant> values;
        if (!nextElement() || m_reader.name() != QLatin1String("settings"))
            return fail(error, QStringLiteral("no settings element"));
        while (nextChild()) {
            // The key must be copied before readValue(), which moves the reader on to other
            // elements and their attributes.
            const QString key = m_reader.attributes().value(QLatin1String("key")).toString();
            if (key.isEmpty())
                return fail(error, QStringLiteral("value without a key"));
            QVariant v;
            if (!readValue(v, 1))
                return fail(error, m_error);
            // When a key occurs twice, the later value replaces the earlier one.
            values.insert(key, v);
        }
        // The loop ends in the same way at the closing tag and at an error, so m_error has to tell
        // them apart. Broken or cut off XML leaves m_error empty and is caught by hasError()
        // further down.
        if (!m_error.isEmpty())
            return fail(error, m_error);
        // Nothing but white space or comments may follow the root.
        while (!m_reader.atEnd()) {
            m_reader.readNext();
            if (m_reader.isStartElement() || (m_reader.isCharacters() && !m_reader.isWhitespace()))
                return fail(error, QStringLiteral("content after the settings element"));
        }
        if (m_reader.hasError())
            return fail(error, m_reader.errorString());
        out = values;
        return true;
    }

private:
    bool fail(QString *error, const QString &why)
    {
        // Broken XML also makes the checks above it fail, so the reader's own message goes before
        // why. The caller may pass null when it wants no text.
        if (error)
            *error = m_reader.hasError() ? m_reader.errorString() : why;
        return false;
    }

    // The next start element at this level; false at the parent's end.
    bool nextElement()
    {
        while (!m_reader.atEnd()) {
            m_reader.readNext();
            if (m_reader.isStartElement())
                return true;
            if (m_reader.isEndElement())
                return false;
            // White space between elements comes from the indented output of toXml() and is
            // skipped, as are comments; other text here means a damaged file.
            if (m_reader.isCharacters() && !m_reader.isWhitespace()) {
                m_error = QStringLiteral("unexpected text");
                return false;
            }
        }
        return false;
    }

    // Moves to the next value element. False means the parent's end, a wrong element or broken
    // XML, so callers must look at m_error and the reader's error state after their loop.
    bool nextChild()
    {
        if (!nextElement())
            return false;
        if (m_reader.name() != QLatin1String("value")) {
            m_error = QStringLiteral("unexpected element ") + m_reader.name().toString();
            return false;
        }
        return true;
    }

    bool textOf(QString &text)
    {
        // Must be called on a start tag and reads through the matching end tag. A child element
        // inside a plain value is an error rather than being skipped.
        text = m_reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_reader.hasError()) {
            m_error = m_reader.errorString();
            return false;
        }
        return true;
    }

    // Always returns false, so that a failing check can record its reason and return in one
    // statement.
    bool bad(const char *why)
    {
        m_error = QLatin1String(why);
        return false;
    }

    // Reads the current value element through its end.
    bool readValue(QVariant &out, int depth)
    {
        if (depth > kMaxDepth)
            return bad("values nested too deeply");
        // Copied as a string because the type is still compared after the reader has moved past
        // this start tag.
        const QString type = m_reader.attributes().value(QLatin1String("type")).toString();
        if (type == QLatin1String("list") || type == QLatin1String("stringlist") || type == QLatin1String("map")) {
            const bool map = type == QLatin1String("map");
            const bool strings = type == QLatin1String("stringlist");
            QVariantList list;
            QStringList stringList;
            QVariantMap items;
            while (nextChild()) {
                const QString key = m_reader.attributes().value(QLatin1String("key")).toString();
                QVariant item;
                if (!readValue(item, depth + 1))
                    return false;
                if (map)
                    items.insert(key, item);
                else if (strings) {
                    // Items written as "string64" pass too, since they have already been decoded
                    // to a QString.
                    if (item.userType() != QMetaType::QString)
                        return bad("a string list holds another type");
                    stringList << item.toString();
                } else
                    list << item;
            }
            // A closing tag leaves both error states empty. If only the reader failed, "unexpected
            // end" fills m_error, though fail() then reports the reader's message.
            if (!m_error.isEmpty() || m_reader.hasError())
                return m_error.isEmpty() ? bad("unexpected end") : false;
            out = map ? QVariant(items) : strings ? QVariant(stringList) : QVariant(list);
            return true;
        }
        QString text;
        if (!textOf(text))
            return false;
        bool ok = true;
        if (type == QLatin1String("string")) {
            out = text;
        } else if (type == QLatin1String("string64")) {
            // With this option a character outside the Base64 alphabet fails the value; by default
            // Qt would skip it and return altered data.
            const auto decoded =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            ok = bool(decoded);
            out = QString::fromUtf8(decoded.decoded);
        } else if (type == QLatin1String("bytes")) {
            const auto decoded =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            ok = bool(decoded);
            out = decoded.decoded;
        } else if (type == QLatin1String("bool")) {
            // Only these two exact words are accepted, so "1" or "True" makes the value malformed
            // instead of silently false.
            ok = text == QLatin1String("true") || text == QLatin1String("false");
            out = text == QLatin1String("true");
        } else if (type == QLatin1String("int")) {
            // The conversions report a number out of range through ok as well: "3000000000" fails
            // as an int but reads as a uint.
            out = text.toInt(&ok);
        } else if (type == QLatin1String("uint")) {
            out = text.toUInt(&ok);
        } else if (type == QLatin1String("longlong")) {
            out = text.toLongLong(&ok);
        } else if (type == QLatin1String("ulonglong")) {
            out = text.toULongLong(&ok);
        } else if (type == QLatin1String("double")) {
            out = text.toDouble(&ok);
        } else if (type == QLatin1String("size") || type == QLatin1String("point")) {
            int v[2];
            ok = splitInts(text, 2, v);
            out = type == QLatin1String("size") ? QVariant(QSize(v[0], v[1])) : QVariant(QPoint(v[0], v[1]));
        } else if (type == QLatin1String("rect")) {
            int v[4];
            ok = splitInts(text, 4, v);
            out = QRect(v[0], v[1], v[2], v[3]);
        } else if (type == QLatin1String("color")) {
            // QColor also understands colour names, so a file edited by hand may say "red".
            const QColor c(text);
            ok = c.isValid();
            out = c;
        } else {
            return bad("unknown value type");
        }
        return ok ? true : bad("malformed value");
    }

    QXmlStreamReader m_reader;
    QString m_error;
};

QString defaultPath()
{
    // Qt returns an empty path when it cannot determine the folder; the fixed folder under the
    // home directory then takes its place.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/vyr");
    return dir + QStringLiteral("/settings.xml");
}

// The store behind every handle. The mutex guards only the pointer; the values in the store have
// their own lock.
struct Binding {
    QMutex mutex;
    std::shared_ptr<KSettingsIO> store;
};

Binding &binding()
{
    // Built on the first call, which the language makes thread-safe, so it also works when another
    // static object uses settings during start-up.
    static Binding b;
    return b;
}

} // namespace

KSettingsIO::KSettingsIO(const QString &path) : m_path(path) {}

QByteArray KSettingsIO::toXml() const
{
    // The map is copied under the lock and written without it. The copy is cheap because Qt
    // containers share their data until one changes, and threads that set values need not wait for
    // the XML.
    QMap<QString, QVariant> values;
    {
        QMutexLocker lock(&m_mutex);
        values = m_values;
    }
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("settings"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!isPlainXmlText(it.key()))
            continue;
        writeValue(w, &it.key(), it.value(), 0);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool KSettingsIO::parseXml(const QByteArray &xml, QMap<QString, QVariant> &values, QString *error)
{
    // Blank input has no root element and would fail in Parser, so it is answered here as a store
    // without values.
    if (xml.trimmed().isEmpty()) {
        values.clear();
        return true;
    }
    return Parser(xml).run(values, error);
}

bool KSettingsIO::read()
{
    QFile file(m_path);
    QString error;
    QMap<QString, QVariant> values;
    bool ok = false;
    if (m_path.isEmpty())
        error = QStringLiteral("no file");
    else if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else if (file.size() > kMaxFileSize)
        error = QStringLiteral("file too large");
    else {
        // The size may have changed since the check above, or be reported as 0 for special files.
        // Asking for one byte more than the limit shows an oversized file without reading all of
        // it.
        const QByteArray xml = file.read(kMaxFileSize + 1);
        if (xml.size() > kMaxFileSize)
            error = QStringLiteral("file too large");
        else
            ok = parseXml(xml, values, &error);
    }
    // Opening and parsing are done by now, so the lock covers only the exchange of values and
    // error. The change handler is not called: a load does not count as a change.
    QMutexLocker lock(&m_mutex);
    m_error = ok ? QString() : error;
    if (ok)
        m_values = values;
    return ok;
}

bool KSettingsIO::write() const
{
    const QByteArray xml = toXml();
    const std::string path = QFile::encodeName(m_path).toStdString();
    // Takes m_mutex, which is not recursive, so it must not be called with that lock held. m_error
    // is mutable so that this const method can record the reason.
    auto failed = [this](const QString &why) {
        QMutexLocker lock(&m_mutex);
        m_error = why;
        return false;
    };
    if (path.empty())
        return failed(QStringLiteral("no file"));
    // A settings file that is a link is the user's: the file it ends at is
    // replaced, in its own folder, and the link stays.
    vyrTemp_file out(path, "wb", vyrTemp_file::write_through_link);
    out.set_sync(true);
    if (!out.is_open())
        return failed(QString::fromLocal8Bit(out.error_text().c_str()));
    // The temporary is the user's alone from the start; a new file stays so.
    struct stat old {};
    // The mask drops the file type bits and keeps the permissions: 0100644 becomes 0644. Any
    // failure of stat, not only a missing file, gives 0600.
    out.set_mode(::stat(out.target().c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600);
    if (std::fwrite(xml.constData(), 1, size_t(xml.size()), out.file()) != size_t(xml.size()))
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (!out.commit())
        return failed(QString::fromLocal8Bit(out.error_text().c_str()));
    QMutexLocker lock(&m_mutex);
    m_error.clear();
    return true;
}

QString KSettingsIO::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

QVariant KSettingsIO::value(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key, defaultValue);
}

// Works on the file alone; the values in memory stay as they are.
QString KSettingsIO::keepAside()
{
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return {};
    const QString base = m_path + QStringLiteral(".backup");
    // Tries "settings.xml.backup", then "settings.xml.backup.1" up to "settings.xml.backup.999",
    // and gives up after that.
    for (int i = 0; i < 1000; ++i) {
        const QString backup = i == 0 ? base : base + QLatin1Char('.') + QString::number(i);
        // Refuses a name that is taken: an earlier backup stays.
        if (QFile::rename(m_path, backup))
            return backup;
        // The rename failed although the name is free, so the cause is something else, such as a
        // folder without write permission, and further names would not help. The link test is
        // needed because exists() follows links and says no for a dangling one, whose name is
        // still taken.
        if (!QFileInfo::exists(backup) && !QFileInfo(backup).isSymLink())
            return {};
    }
    return {};
}

void KSettingsIO::setChangeHandler(std::function<void()> handler)
{
    // changed() holds the same mutex while the handler runs, so this waits for a running handler
    // to finish. A handler that calls this on its own store would therefore block itself.
    QMutexLocker lock(&m_handlerMutex);
    m_changeHandler = std::move(handler);
}

void KSettingsIO::changed()
{
    // Held through the call. The handler may read the store, whose value lock is free by now, but
    // a change it makes to the same store would come back here and deadlock.
    QMutexLocker lock(&m_handlerMutex);
    if (m_changeHandler)
        m_changeHandler();
}

void KSettingsIO::setValue(const QString &key, const QVariant &value)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_values.constFind(key);
        // QVariant's == converts between types; a new type is a change.
        if (it != m_values.constEnd() && it->userType() == value.userType() && *it == value)
            return;
        m_values.insert(key, value);
    }
    changed();
}

bool KSettingsIO::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void KSettingsIO::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        // Removing an absent key is no change and does not call the handler.
        if (m_values.remove(key) == 0)
            return;
    }
    changed();
}

QStringList KSettingsIO::keys() const
{
    QMutexLocker lock(&m_mutex);
    // A snapshot in ascending key order, so the keys of one group stand near each other.
    return m_values.keys();
}

void KSettingsIO::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        // A store that is already empty does not call the handler; otherwise it is called once for
        // the whole clearing, not per key.
        if (m_values.isEmpty())
            return;
        m_values.clear();
    }
    changed();
}

KSettings::KSettings(const QString &group) : m_group(group) {}

QString KSettings::fullKey(const QString &key) const
{
    // Without a group the key is used as it is. The join is plain text, so group "a" with key
    // "b.c" and group "a.b" with key "c" name the same entry.
    return m_group.isEmpty() ? key : m_group + QLatin1Char('.') + key;
}

QVariant KSettings::value(const QString &key, const QVariant &defaultValue) const
{
    // The shared pointer keeps this store alive through the call even if another thread binds a
    // different one.
    const auto store = backend();
    const QString full = fullKey(key);
    if (!store->contains(full))
        return defaultValue;
    QVariant stored = store->value(full);
    const int wanted = defaultValue.userType();
    // Only stored text is converted. A stored int with a double as default is returned as the int
    // it is, and without a valid default the text comes back unchanged.
    if (defaultValue.isValid() && stored.userType() == QMetaType::QString && wanted != QMetaType::QString) {
        QVariant converted = stored;
        // QString to number conversion is C-locale.
        if (converted.convert(wanted))
            return converted;
        return defaultValue;
    }
    return stored;
}

void KSettings::setValue(const QString &key, const QVariant &value, const QString &)
{
    backend()->setValue(fullKey(key), value);
}

bool KSettings::contains(const QString &key) const { return backend()->contains(fullKey(key)); }

void KSettings::remove(const QString &key) { backend()->remove(fullKey(key)); }

std::shared_ptr<KSettingsIO> KSettings::fromPath(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    return std::make_shared<KSettingsIO>(path);
}

// Handles look the store up on each call, so existing ones switch over at once. The change handler
// belongs to a store and does not move to the new one. Null makes the next backend() call create
// the default store.
void KSettings::setBackend(std::shared_ptr<KSettingsIO> store)
{
    Binding &b = binding();
    QMutexLocker lock(&b.mutex);
    b.store = std::move(store);
}

std::shared_ptr<KSettingsIO> KSettings::backend()
{
    Binding &b = binding();
    QMutexLocker lock(&b.mutex);
    // Created on demand and not read, so its values are empty until load(). The result is never
    // null, which the callers in this class rely on.
    if (!b.store)
        b.store = std::make_shared<KSettingsIO>(defaultPath());
    return b.store;
}

bool KSettings::load() { return backend()->read(); }

bool KSettings::save() { return backend()->write(); }

void KSettings::setFilePath(const QString &path)
{
    if (path.isEmpty()) {
        setBackend(nullptr);
        return;
    }
    auto store = fromPath(path);
    // Read before it is bound, so other threads never see the new store half set up. A file that
    // does not read is bound all the same, with no values; errorString() of the store gives the
    // reason.
    store->read();
    setBackend(store);
}

// Asking for the path also creates the default store when none is bound yet.
QString KSettings::filePath() { return backend()->path(); }

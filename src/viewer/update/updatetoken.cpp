/*
 * Turns an update token into bytes, reads one back from hex text, and maps language names to
 * numbers and codes. serialize() writes the fields in a fixed order through a QDataStream, and
 * fromHex() reads them in the same order, with the format version deciding how far it goes. Both
 * set the same stream version, so a changed field order or width on one side needs the same change
 * on the other.
 */
#include "viewer/update/updatetoken.h"

#include <QtCore/QDataStream>

#include "vyrcore/kdatastream.h"

#include <array>

namespace {

constexpr int kStreamVersion = 12; // the Qt 4.6 format

struct Language {
    const char *name;
    const char *code;
};
// The index is the language number, so the order is fixed; entry 0 is the fallback for unknown
// names.
constexpr std::array<Language, 11> kLanguages = {{
    {"", "en"},
    {"chinese", "cn"},
    {"czech", "cz"},
    {"german", "de"},
    {"french", "fr"},
    {"italian", "it"},
    {"japanese", "jp"},
    {"korean", "kp"},
    {"polish", "pl"},
    {"spanish", "es"},
    {"traditional_chinese", "tc"},
}};

QDataStream &operator<<(QDataStream &out, const UpdateTokenVersion &v)
{
    return out << v.major << v.minor << v.build;
}

QDataStream &operator>>(QDataStream &in, UpdateTokenVersion &v)
{
    return in >> v.major >> v.minor >> v.build;
}

// A count can not promise more entries than the bytes left could hold, so a
// forged count never makes the reader allocate or loop for nothing.
bool plausibleCount(QDataStream &in, quint32 count, qint64 minEntrySize)
{
    if (in.status() != QDataStream::Ok)
        return false;
    const qint64 left = in.device()->bytesAvailable();
    // With 40 bytes left and 16 per entry, a count of 2 passes and 3 is refused.
    return qint64(count) <= left / minEntrySize;
}

} // namespace

QString UpdateTokenVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
}

QByteArray UpdateToken::serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << formatVersion << vendor << reserved1 << reserved2 << userName << hostName << operatingSystem
        << majorVersion << minorVersion << buildNumber;
    for (qint8 c : code)
        out << c;
    out << flag1 << flag2;
    // Last key first, as the stored form has always been.
    out << quint32(namedVersions.size());
    for (auto it = namedVersions.constEnd(); it != namedVersions.constBegin();) {
        --it;
        out << it.key() << it.value();
    }
    out << versionListMode;
    out << quint32(versionList.size());
    for (const UpdateTokenVersion &v : versionList)
        out << v;
    out << trailing1 << trailing2;
    return bytes;
}

bool UpdateToken::fromHex(const QByteArray &hex)
{
    if (hex.size() % 2 != 0)
        return false;
    // QByteArray::fromHex() skips characters that are not hex digits, so bad text is turned away
    // here instead of being read as shifted bytes.
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    const QByteArray bytes = QByteArray::fromHex(hex);
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);

    // Filled apart and assigned only at the end, so that a failure leaves this token unchanged.
    UpdateToken t;
    // Stays 0 for format versions up to 2, for which no mode is read.
    t.versionListMode = 0;
    in >> t.formatVersion;
    for (QString *text : {&t.vendor, &t.reserved1, &t.reserved2, &t.userName, &t.hostName, &t.operatingSystem})
        vyr::vyrcore::readString(in, *text);
    in >> t.majorVersion >> t.minorVersion >> t.buildNumber;
    for (qint8 &c : t.code)
        in >> c;
    in >> t.flag1 >> t.flag2;
    if (t.formatVersion > 1) {
        quint32 count = 0;
        in >> count;
        // A name is at least its 4-byte length, a version 12 bytes.
        if (!plausibleCount(in, count, 16))
            return false;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString name;
            UpdateTokenVersion v;
            vyr::vyrcore::readString(in, name);
            in >> v;
            t.namedVersions.insert(name, v);
        }
    }
    if (t.formatVersion > 2) {
        in >> t.versionListMode;
        if (t.versionListMode == 1) {
            quint32 count = 0;
            in >> count;
            if (!plausibleCount(in, count, 12))
                return false;
            for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                UpdateTokenVersion v;
                in >> v;
                t.versionList.append(v);
            }
            in >> t.trailing1 >> t.trailing2;
        }
    }
    // The stream keeps its first error, so a read past the end anywhere above shows up here. Empty
    // input fails here too, as it lacks even the format version.
    if (in.status() != QDataStream::Ok)
        return false;
    *this = t;
    return true;
}

bool UpdateToken::operator==(const UpdateToken &o) const
{
    // Equal means the same serialized bytes, so a new field counts here only once serialize()
    // writes it.
    return serialize() == o.serialize();
}

int updateLanguageNumber(const QString &languageName)
{
    // Starts at 1, as entry 0 has an empty name. Matching is exact: "german" gives 3, while
    // "German" gives 0.
    for (size_t i = 1; i < kLanguages.size(); ++i)
        if (languageName == QLatin1String(kLanguages[i].name))
            return int(i);
    return 0;
}

QString updateLanguageCode(int number)
{
    // Numbers outside 1 to 10 fall back to entry 0: 3 gives "de", while 11 and -1 give "en".
    if (number < 1 || number >= int(kLanguages.size()))
        number = 0;
    return QLatin1String(kLanguages[size_t(number)].code);
}

/*
 * Loads the application's style sheet, resolves its #ifdef blocks and sets it, and finds the name
 * of the user interface language. The style path and the language are both read from the settings
 * file that productSettingsFile() locates; without a style path the built-in light style is used.
 * The font size rule has to run before preprocessStyleSheet(), because it looks for the #ifdef
 * text which that step removes.
 */
#include "viewer/app/stylesheet.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRegExp>
#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

namespace viewer {

namespace {

struct Expressions {
    QRegExp start{QStringLiteral("\\#ifdef\\s+(\\w+)"), Qt::CaseSensitive};
    QRegExp end{QStringLiteral("\\#endif"), Qt::CaseSensitive};
    // Compared with the block's word as plain text, not with the build platform: WIN blocks are
    // kept everywhere, others dropped.
    const QString symbol = QStringLiteral("WIN");
};

const QString kLightStyle = QStringLiteral(":/res/solvane_light.style");
constexpr int kProductVersion = 8;

struct LanguageName {
    QLocale::Language language;
    const char *name;
};

constexpr LanguageName kLanguages[] = {
    {QLocale::Czech, "czech"},     {QLocale::French, "french"},   {QLocale::German, "german"},
    {QLocale::Italian, "italian"}, {QLocale::Japanese, "japanese"}, {QLocale::Korean, "korean"},
    {QLocale::Polish, "polish"},   {QLocale::Russian, "russian"}, {QLocale::Spanish, "spanish"},
};

} // namespace

// Pieces are trimmed and joined by newlines: "a #ifdef WIN b #endif c" gives "a", "b" and "c" on a
// line each, and with another symbol only "a" and "c".
QString preprocessStyleSheet(const QString &text, bool *ok)
{
    // QRegExp keeps match state, so every call has its own copies.
    Expressions ex;
    QString result;
    bool flag = true;
    int copy = 0;
    int p = ex.start.indexIn(text, 0);
    while (p >= 0) {
        const QString before = text.mid(copy, p - copy).trimmed();
        if (!before.isEmpty())
            result += before + QLatin1Char('\n');
        const QString symbol = ex.start.cap(1);
        p += ex.start.matchedLength();
        // The first #endif after the directive closes the block, so blocks do not nest.
        const int end = ex.end.indexIn(text, p);
        if (end < 0) {
            qCritical() << "Missing #endif in style sheet!";
            // Only the directive itself is cut out; the text after it stays, whatever its symbol,
            // and ok reports false.
            copy = p;
            flag = false;
        } else {
            if (symbol == ex.symbol)
                result += text.mid(p, end - p).trimmed() + QLatin1Char('\n');
            copy = end + ex.end.matchedLength();
        }
        p = ex.start.indexIn(text, p);
        // A directive inside a dropped or kept block is not a new start.
        while (p >= 0 && p < copy)
            p = ex.start.indexIn(text, p + 1);
    }
    // The tail is added even when empty, so the result always ends in a newline and empty input
    // gives just that.
    result += text.mid(copy).trimmed() + QLatin1Char('\n');
    if (ok)
        *ok = flag;
    return result;
}

// A file that does not open gives an empty string and leaves ok as the caller set it.
QString loadStyleSheetFile(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return preprocessStyleSheet(QString::fromUtf8(file.readAll()), ok);
}

// Caps a large point size at 18 pixels on dense screens. At 144 dpi the scale is 2: 9pt is 18
// pixels and stays, 10pt would be 20 and becomes 18px. At 96 dpi or less nothing changes.
QString applyFontSizeRule(const QString &text, double dpi)
{
    if (dpi <= 96.0)
        return text;
    const double scale = dpi / 72.0;
    // Matches only a WIN block that holds a single font-size in pt and nothing else.
    QRegExp rule(QStringLiteral("\\#ifdef\\s+WIN\\s+font-size:\\s*(\\d+)\\s*pt;\\s+\\#endif"), Qt::CaseSensitive);
    if (rule.indexIn(text) < 0)
        return text;
    bool isNumber = false;
    const int points = rule.cap(1).toInt(&isNumber, 10);
    if (!isNumber || points * scale <= 18.0)
        return text;
    QString result = text;
    // The directives are written back around the new size, since preprocessStyleSheet() still has
    // to see the block.
    result.replace(rule, QStringLiteral("#ifdef WIN\nfont-size: 18px;\n#endif"));
    return result;
}

void applyApplicationStyleSheet()
{
    QString path = styleSheetPathSetting();
    if (path.isEmpty())
        path = kLightStyle;
    // The whole path counts, folders included, and case matters.
    KGlobalIconCache::setDarkThemeForced(path.contains(QLatin1String("dark")));
    QString text;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // The densest screen decides; the floor of 96 is the value at which the font rule does
    // nothing.
    double dpi = 96.0;
    for (const QScreen *screen : QGuiApplication::screens())
        dpi = qMax(dpi, screen->logicalDotsPerInch());
    text = applyFontSizeRule(text, dpi);
    qDebug() << "style:" << path;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(preprocessStyleSheet(text, nullptr));
}

// The stored folder wins; "." stands for none and hands over to the environment variable. The
// product name is appended unless the folder already contains it, so "/opt/x" leads to
// "/opt/x/Solvane 8/ZV8Settings.xml". Empty unless both folder and file exist.
QString productSettingsFile()
{
    char buffer[4096] = {};
    const QByteArray variable = QByteArray("SOLVANE") + QByteArray::number(kProductVersion);
    const QString environment =
        vyr_getenv(variable.constData(), buffer, sizeof buffer) ? QString::fromUtf8(buffer) : QString();
    const QString product = QStringLiteral("Solvane %1").arg(kProductVersion);
    QSettings system(QSettings::SystemScope, QStringLiteral("Tovrin"), product);
    QString folder = system.value(QStringLiteral("Resources"), QStringLiteral(".")).toString();
    if (folder == QLatin1String("."))
        folder = environment;
    if (folder.isEmpty())
        return {};
    if (!folder.contains(product))
        folder = QDir(folder).filePath(product);
    const QString file = QDir(folder).filePath(QStringLiteral("ZV%1Settings.xml").arg(kProductVersion));
    if (!QFileInfo(folder).isDir() || !QFileInfo(file).isFile())
        return {};
    return QFileInfo(file).absoluteFilePath();
}

// Empty when the settings cannot be read or name no style; applyApplicationStyleSheet() then takes
// the light one.
QString styleSheetPathSetting()
{
    const auto store = KSettings::fromPath(productSettingsFile());
    if (!store || !store->read())
        return {};
    return store->value(QStringLiteral("ui.stylesheet"), QString()).toString();
}

// The system language is used only when the settings were read but name no language; settings that
// cannot be read give an empty string.
QString detectLanguage()
{
    const auto store = KSettings::fromPath(productSettingsFile());
    if (!store || !store->read())
        return {};
    const QString language = store->value(QStringLiteral("misc.language"), QString()).toString();
    if (!language.isEmpty()) {
        qDebug() << "Detected language from Solvane:" << language;
        return language;
    }
    const QString fallback = systemLanguageName();
    qDebug() << "Detected fallback language:" << fallback;
    return fallback;
}

QString applicationLanguage()
{
    // Detected on the first call and kept, so a later change in the settings file shows only after
    // a restart.
    static const QString language = detectLanguage();
    return language;
}

// An explicit script outranks the country: Hong Kong with the simplified script gives "chinese",
// with no script given "traditional_chinese". A language outside the table becomes "english".
QString languageNameOf(const QLocale &locale)
{
    if (locale.language() == QLocale::Chinese) {
        // Taiwan, Hong Kong and Macau write the traditional script.
        const bool traditional = locale.script() == QLocale::TraditionalChineseScript ||
                                 (locale.script() == QLocale::AnyScript &&
                                  (locale.country() == QLocale::Taiwan || locale.country() == QLocale::HongKong ||
                                   locale.country() == QLocale::Macau));
        return traditional ? QStringLiteral("traditional_chinese") : QStringLiteral("chinese");
    }
    for (const LanguageName &l : kLanguages)
        if (l.language == locale.language())
            return QLatin1String(l.name);
    return QStringLiteral("english");
}

QString systemLanguageName() { return languageNameOf(QLocale::system()); }

} // namespace viewer

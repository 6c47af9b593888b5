// Style-sheet platform blocks, the font-size rule, the style files and the
// language of the full desktop application.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtWidgets/QApplication>

#include "qtmessages.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/stylesheet.h"
#include "viewer/app/viewermain.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"

namespace {

using namespace viewer;

// Checks how style text becomes application state: platform blocks are resolved, font sizes
// adjusted, files loaded, and the result applied to the running application together with the
// forced dark-icon flag and the language. The text functions are checked on literal strings. The
// settings test walks through one ordered scenario, first without SOLVANE8 and then with it
// pointing at a temporary folder. That scenario changes process-wide state (environment,
// application style sheet, dark flag), so its last lines put these back for the tests that follow.
TEST(StyleSheet, PlatformBlocks)
{
    // The expected results keep WIN blocks, drop MAC blocks, trim the text around each marker and
    // end with a newline, even for empty input. Markers count anywhere, also inside a CSS comment.
    // Blocks do not nest: the first #endif closes the outer MAC block, so the second one stays
    // behind as plain text while ok is still true. Without an #endif the rest of the text is taken
    // as the block and ok becomes false.
    struct {
        const char *name;
        const char *text;
        const char *result;
        bool ok;
    } const cases[] = {
        {"win block kept", "A{}\n#ifdef WIN\n  B{} \n#endif\nC{}", "A{}\nB{}\nC{}\n", true},
        {"mac block only", "#ifdef MAC\nQWidget{}\n#endif", "\n", true},
        {"empty", "", "\n", true},
        {"empty win block", "A{}\n#ifdef WIN\n#endif", "A{}\n\n\n", true},
        {"two blocks", "#ifdef MAC\nM{}\n#endif\n#ifdef WIN\nW{}\n#endif\nR{}", "W{}\nR{}\n", true},
        {"missing endif", "A{}\n#ifdef WIN\nB{}", "A{}\nB{}\n", false},
        {"in a comment", "/* #ifdef WIN */ X{} /* #endif */", "/*\n*/ X{} /*\n*/\n", true},
        {"nested", "#ifdef MAC\n#ifdef WIN\nW{}\n#endif\nM{}\n#endif\nR{}", "M{}\n#endif\nR{}\n", true},
    };
    viewertest::QtMessages messages;
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the check.
        bool ok = !c.ok;
        EXPECT_EQ(preprocessStyleSheet(QString::fromUtf8(c.text), &ok), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    EXPECT_TRUE(messages.contains(QStringLiteral("Missing #endif in style sheet!")));
    EXPECT_EQ(preprocessStyleSheet(QStringLiteral("A{}")), QStringLiteral("A{}\n"));
}

TEST(StyleSheet, FontSizeRuleAtHighDpi)
{
    // The rule works on raw text with its markers still in place. At 96 dpi nothing changes. At
    // 144 dpi 13pt would be 26 pixels (13 * 144 / 72), yet the expected text has a fixed 18px; the
    // 9pt text comes back as it was.
    const QString big = QStringLiteral("X{\n#ifdef WIN\nfont-size: 13pt;\n#endif\n}");
    const QString small = QStringLiteral("X{\n#ifdef WIN\nfont-size: 9pt;\n#endif\n}");
    const QString pinned = QStringLiteral("X{\n#ifdef WIN\nfont-size: 18px;\n#endif\n}");
    EXPECT_EQ(applyFontSizeRule(big, 96), big);
    EXPECT_EQ(applyFontSizeRule(big, 144), pinned);
    EXPECT_EQ(applyFontSizeRule(small, 144), small);
}

TEST(StyleSheet, StyleFilesAndTheFullApplicationsSettings)
{
    testsupport::widgetApp();
    // Has to run before the loop, which reads both styles from ":/res" paths.
    registerResourceTrees();
    for (const char *style : {":/res/solvane_light.style", ":/res/solvane_dark.style"}) {
        bool ok = false;
        const QString text = loadStyleSheetFile(QString::fromLatin1(style), &ok);
        EXPECT_TRUE(ok) << style;
        EXPECT_TRUE(text.contains(QStringLiteral("QMenu::indicator:checked"))) << style;
        // No marker may survive, which shows that loading a file also resolves its platform
        // blocks.
        EXPECT_FALSE(text.contains(QStringLiteral("#ifdef"))) << style;
        EXPECT_FALSE(text.contains(QStringLiteral("QGroupBox"))) << style; // only in the MAC block
    }
    EXPECT_TRUE(loadStyleSheetFile(QStringLiteral("/no/such.style")).isEmpty());

    // No full application: the light style and no language.
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    // Sends system-wide native settings to the temporary folder, so the machine's own
    // configuration cannot supply a style or language. QSettings applies a new path just to
    // objects created afterwards, hence its place before the first look-up.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root + "/system");
    qunsetenv("SOLVANE8");
    EXPECT_TRUE(productSettingsFile().isEmpty());
    EXPECT_TRUE(detectLanguage().isEmpty());
    applyApplicationStyleSheet();
    EXPECT_FALSE(KGlobalIconCache::isDarkThemeForced());
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#fafafa")));

    // With one: its style (dark) and its language, or the system's.
    qputenv("SOLVANE8", root.toUtf8());
    QDir().mkpath(root + "/Solvane 8");
    const QString file = root + "/Solvane 8/ZV8Settings.xml";
    auto store = KSettings::fromPath(file);
    store->setValue(QStringLiteral("ui.stylesheet"), QStringLiteral(":/res/solvane_dark.style"));
    store->setValue(QStringLiteral("misc.language"), QStringLiteral("german"));
    // Stops the test if saving fails, because the checks below depend on both stored values.
    ASSERT_TRUE(store->write());
    EXPECT_EQ(productSettingsFile(), file);
    EXPECT_EQ(styleSheetPathSetting(), QStringLiteral(":/res/solvane_dark.style"));
    EXPECT_EQ(detectLanguage(), QStringLiteral("german"));
    applyApplicationStyleSheet();
    EXPECT_TRUE(KGlobalIconCache::isDarkThemeForced());
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#2b2b2b")));
    // With the language entry gone, detection falls back to the system's language; the style entry
    // stays in the file.
    store->remove(QStringLiteral("misc.language"));
    ASSERT_TRUE(store->write());
    EXPECT_EQ(detectLanguage(), systemLanguageName());
    EXPECT_EQ(applicationLanguage(), applicationLanguage());

    // A dark path that cannot be read still asks for dark icons.
    store->setValue(QStringLiteral("ui.stylesheet"), root + "/missing_dark.style");
    ASSERT_TRUE(store->write());
    // The flag is still true from the dark style applied above. Without this reset the check after
    // the next call would pass even if that call did nothing.
    KGlobalIconCache::setDarkThemeForced(false);
    applyApplicationStyleSheet();
    EXPECT_TRUE(KGlobalIconCache::isDarkThemeForced());
    // Trimmed because preprocessing an empty text gives a single newline, not an empty string.
    EXPECT_TRUE(qApp->styleSheet().trimmed().isEmpty());
    KGlobalIconCache::setDarkThemeForced(false);
    qApp->setStyleSheet(QString());
    qunsetenv("SOLVANE8");
}

TEST(StyleSheet, LanguageNames)
{
    // Chinese splits by region or script: China gives the plain name, while Taiwan, or the
    // traditional script with no country, gives the traditional one. Dutch has no name of its own
    // here and falls back to english.
    struct {
        QLocale locale;
        const char *name;
    } const cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "german"},
        {QLocale(QLocale::Chinese, QLocale::China), "chinese"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "traditional_chinese"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::AnyCountry), "traditional_chinese"},
        {QLocale(QLocale::Japanese), "japanese"},
        {QLocale(QLocale::Czech), "czech"},
        {QLocale(QLocale::Dutch), "english"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "english"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(languageNameOf(c.locale), QString::fromLatin1(c.name)) << c.locale.name().toStdString();
}

} // namespace

// The application's style sheets: platform blocks ("#ifdef WIN" ...
// "#endif"), the full loader with its dark-theme and high-DPI rules, and the
// interface language of the full desktop application.
#pragma once

#include <QtCore/QLocale>
#include <QtCore/QString>

namespace viewer {

// Keeps the text of "WIN" blocks and drops other blocks; `ok` (may be null)
// turns false when an "#endif" is missing, and the text after the broken
// directive then stays as it is.
QString preprocessStyleSheet(const QString &text, bool *ok = nullptr);
// Reads the file as UTF-8 and preprocesses it; empty when it cannot be read.
QString loadStyleSheetFile(const QString &path, bool *ok = nullptr);
// Pins a "#ifdef WIN font-size: Npt; #endif" block to 18px when N points at
// `dpi` come out larger than 18 pixels.
QString applyFontSizeRule(const QString &text, double dpi);
void applyApplicationStyleSheet();
QString styleSheetPathSetting();

// The full application's settings file: folder from SOLVANE8 or the system
// setting "Resources" of "Tovrin"/"Solvane 8", below it "Solvane 8", name
// "ZV8Settings.xml"; empty when it does not exist.
QString productSettingsFile();
QString detectLanguage();
// detectLanguage on the first call only.
QString applicationLanguage();
QString systemLanguageName();
QString languageNameOf(const QLocale &locale);

} // namespace viewer

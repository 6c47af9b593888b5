// What a package asks of the view, and its settings file
// "tovrin_solvane_viewer_settings_file.settings": one JSON object with the
// booleans "use_logo" and "use_watermark".
#pragma once

#include <string>

#include <QtCore/QString>

namespace viewer {

// The settings file inside a package.
extern const QString kPackageSettingsFileName;

struct PackageSettings {
    bool useLogo = true;
    bool useWatermark = false;
};

// True when the file held both values; the record changes only then.
bool readPackageSettings(PackageSettings &settings, const QString &path);
// The same for the file's text.
bool parsePackageSettings(PackageSettings &settings, const std::string &text);
// The compact JSON text, "use_logo" first.
std::string writePackageSettings(const PackageSettings &settings);

} // namespace viewer

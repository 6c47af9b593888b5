/*
 * Reads and writes a package's settings as JSON. readPackageSettings() loads the whole file and
 * leaves the checks to parsePackageSettings(), which alone changes the record.
 */
#include "viewer/package/packagesettings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace viewer {

const QString kPackageSettingsFileName = QStringLiteral("tovrin_solvane_viewer_settings_file.settings");

bool readPackageSettings(PackageSettings &settings, const QString &path)
{
    std::ifstream in(path.toUtf8().toStdString(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    // An empty file sets the fail bit on the output stream, not on the input; the empty text is
    // then refused by the parser.
    text << in.rdbuf();
    return !in.bad() && parsePackageSettings(settings, text.str());
}

bool parsePackageSettings(PackageSettings &settings, const std::string &text)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return false;
    const auto logo = json.find("use_logo");
    const auto watermark = json.find("use_watermark");
    if (logo == json.end() || watermark == json.end() || !logo->is_boolean() || !watermark->is_boolean())
        return false;
    // Assigned together, so that a half-valid file changes nothing.
    settings.useLogo = logo->get<bool>();
    settings.useWatermark = watermark->get<bool>();
    return true;
}

std::string writePackageSettings(const PackageSettings &settings)
{
    // Keeps insertion order; the default record gives {"use_logo":true,"use_watermark":false}.
    nlohmann::ordered_json json;
    json["use_logo"] = settings.useLogo;
    json["use_watermark"] = settings.useWatermark;
    return json.dump();
}

} // namespace viewer

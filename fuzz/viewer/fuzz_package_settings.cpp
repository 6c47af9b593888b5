// The package settings file: any text either fills both values or leaves
// the record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/package/packagesettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    viewer::PackageSettings settings;
    settings.useLogo = false;
    settings.useWatermark = true;
    if (!viewer::parsePackageSettings(settings, text) && (settings.useLogo || !settings.useWatermark))
        std::abort();
    viewer::PackageSettings written;
    if (viewer::parsePackageSettings(written, viewer::writePackageSettings(settings)) != true)
        std::abort();
    return 0;
}

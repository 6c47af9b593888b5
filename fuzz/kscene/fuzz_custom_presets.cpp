// The custom resolution presets stream of the settings file.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "kscene/realtime/kresolutionpresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const std::vector<ResolutionPreset> presets = KResolutionPresets::readCustomPresets(bytes);
    // What was read writes back and reads again the same.
    const std::vector<ResolutionPreset> again =
        KResolutionPresets::readCustomPresets(KResolutionPresets::writeCustomPresets(presets));
    if (again.size() != presets.size())
        __builtin_trap();
    return 0;
}

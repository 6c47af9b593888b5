// The settings of the engine's panorama lens, exchanged verbatim with it.
#pragma once

#include <cstdint>

struct KPanoramaSettings {
    float valueA = 65.0f;
    uint32_t stereo = 0;
    // -1 no panorama, 0 spherical, 1 cube, 2 stereo perspective.
    int32_t type = -1;
    // Nonzero: the stereo pair side by side, zero: one above the other.
    int32_t sideBySide = 0;
    float valueB = 1.0471976f;

    bool operator==(const KPanoramaSettings &o) const
    {
        return valueA == o.valueA && stereo == o.stereo && type == o.type && sideBySide == o.sideBySide &&
               valueB == o.valueB;
    }
    bool operator!=(const KPanoramaSettings &o) const { return !(*this == o); }
};
static_assert(sizeof(KPanoramaSettings) == 20, "the engine lens reads 20 bytes");

// Feeds bytes to the IES LM-63 profile reader and, the same bytes, to its
// tilt file reader. What they accept is a table the tracer can look up:
// valid, and finite, non-negative intensities in every direction and tilt
// factors at every tilt.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vyrrender/pt/lighting/ptlightprofile.h"
#include "vyrrender/render/vyriesprofile.h"

namespace {

void checkTilt(const vyr::pt::LightProfile &profile)
{
    if (profile.tilt.geometry != 0 && !profile.tilt.valid())
        std::abort();
    for (float degrees : {-5.f, 0.f, 12.5f, 45.f, 90.f, 137.f, 180.f, 200.f}) {
        const float f = profile.tiltFactor(degrees);
        if (!std::isfinite(f) || f < 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    vyr::pt::LightProfile profile;
    std::string error;
    if (vyr_ies_parse_tilt(text, size, profile.tilt, error))
        checkTilt(profile);
    else if (error.empty() || profile.tilt.geometry != 0)
        std::abort();
    std::string tiltFile;
    if (!vyr_ies_parse(text, size, profile, error, &tiltFile)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    if (!profile.valid() || (!tiltFile.empty() && profile.tilt.geometry != 0))
        std::abort();
    checkTilt(profile);
    for (int i = 0; i < 7; ++i) {
        const float z = 1.f - 2.f * float(i) / 6.f, r = std::sqrt(std::max(0.f, 1.f - z * z));
        for (int j = 0; j < 8; ++j) {
            const float phi = 0.785398f * float(j);
            const float v = profile.at(r * std::cos(phi), r * std::sin(phi), z);
            if (!std::isfinite(v) || v < 0)
                std::abort();
        }
    }
    return 0;
}

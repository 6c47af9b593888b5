// Feeds bytes to the IES LM-63 profile reader. What it accepts is a table
// the tracer can look up: valid, and finite, non-negative intensities in
// every direction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vyrrender/pt/lighting/ptlightprofile.h"
#include "vyrrender/render/vyriesprofile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyr::pt::LightProfile profile;
    std::string error;
    if (!vyr_ies_parse(reinterpret_cast<const char *>(data), size, profile, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    if (!profile.valid())
        std::abort();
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

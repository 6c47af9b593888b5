#include "vyrrender/pt/pttonemap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vyr::pt {

// One table for every mapper: it depends on nothing but the encoding.
const uint8_t *ToneMapper::table()
{
    static const std::array<uint8_t, kLutSize> lut = [] {
        std::array<uint8_t, kLutSize> out{};
        // Each entry holds the code of its bin's centre.
        for (size_t i = 0; i < kLutSize; ++i) {
            const float linear = (float(i) + 0.5f) / float(kLutSize);
            out[i] = uint8_t(std::lround(std::clamp(srgbEncode(linear), 0.f, 1.f) * 255.f));
        }
        return out;
    }();
    return lut.data();
}

ToneMapper::ToneMapper(float exposureStops) : m_lut(table())
{
    setExposure(exposureStops);
}

void ToneMapper::setExposure(float stops)
{
    m_stops = std::isfinite(stops) ? std::clamp(stops, -30.f, 30.f) : 0.f;
    m_scale = std::exp2(m_stops);
}

float ToneMapper::srgbEncode(float linear)
{
    if (linear <= 0.0031308f)
        return 12.92f * linear;
    return 1.055f * std::pow(linear, 1.f / 2.4f) - 0.055f;
}

}  // namespace vyr::pt

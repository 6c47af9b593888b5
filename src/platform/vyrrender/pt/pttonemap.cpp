#include "vyrrender/pt/pttonemap.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

ToneMapper::ToneMapper(float exposureStops)
{
    // Each entry holds the code of its bin's centre.
    m_lut.resize(kLutSize);
    for (size_t i = 0; i < kLutSize; ++i) {
        const float linear = (float(i) + 0.5f) / float(kLutSize);
        m_lut[i] = uint8_t(std::lround(std::clamp(srgbEncode(linear), 0.f, 1.f) * 255.f));
    }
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

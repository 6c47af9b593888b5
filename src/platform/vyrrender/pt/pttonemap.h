// Display mapping of linear radiance: exposure, clamp, sRGB encoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyr::pt {

class ToneMapper {
public:
    // Exposure in stops: the radiance is scaled by 2^stops.
    explicit ToneMapper(float exposureStops = 0.f);

    void setExposure(float stops);
    float exposure() const { return m_stops; }

    uint8_t toByte(float linear) const
    {
        // NaN fails both comparisons and maps to 0.
        const float x = linear * m_scale;
        if (!(x > 0.f))
            return 0;
        if (x >= 1.f)
            return 255;
        return m_lut[size_t(x * kLutSize)];
    }

    // The exact encoding the table approximates.
    static float srgbEncode(float linear);

private:
    static constexpr size_t kLutSize = 1u << 14;
    static const uint8_t *table();

    float m_stops = 0.f;
    float m_scale = 1.f;
    const uint8_t *m_lut;
};

}  // namespace vyr::pt

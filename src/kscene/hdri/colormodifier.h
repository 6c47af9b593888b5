// The colour adjustment every brush carries: gain, gamma, hue shift,
// saturation and a per-channel colorize multiplier.
#pragma once

#include "vyrrender/math/vyrmath.h"

namespace vyr {
namespace hdri {

struct Hsv {
    float h = 0, s = 0, v = 0;
};

// Hue in [0, 1).
Hsv rgbToHsv(float r, float g, float b);

class ColorModifier {
public:
    struct Gain { float value; };
    struct StoredGamma { float value; };
    struct Hue { float value; };
    struct Saturation { float value; };

    ColorModifier() = default;
    explicit ColorModifier(Gain g) : gain(g.value) {}
    explicit ColorModifier(StoredGamma g) : storedGamma(g.value) {}
    explicit ColorModifier(Hue h) : hue(h.value) {}
    explicit ColorModifier(Saturation s) : saturation(s.value) {}
    explicit ColorModifier(const vyrColor &c) : colorize(c) {}

    // The gamma offset users see: 1 / stored - 1.
    float gamma() const { return 1.0f / storedGamma - 1.0f; }
    // At or below -1 stores 0.00001.
    void setGamma(float offset);
    // From a contrast value of the hdz files.
    void setContrast(float contrast);

    vyrColor apply(const vyrColor &c) const;

    bool operator==(const ColorModifier &o) const
    {
        return gain == o.gain && storedGamma == o.storedGamma && hue == o.hue &&
               saturation == o.saturation && colorize == o.colorize;
    }
    bool operator!=(const ColorModifier &o) const { return !(*this == o); }

    float gain = 1;
    float storedGamma = 1; // 1 / (g + 1) for the offset g
    float hue = 0;         // turns
    float saturation = 0;
    vyrColor colorize{1, 1, 1};
};

} // namespace hdri
} // namespace vyr

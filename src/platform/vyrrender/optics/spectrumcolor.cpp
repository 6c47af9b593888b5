/*
 * Weighs a spectrum with the observer table, sums it to XYZ and takes that on to linear RGB. The
 * public XYZ functions share one summing template and differ in precision and illuminant. The RGB
 * path runs in double precision from the sums to the last step, where spectrumToRgb fits the
 * colour into range and narrows it.
 */
#include "vyrrender/optics/spectrumcolor.h"

#include <algorithm>

#include "vyrrender/optics/narrowfloat.h"

namespace vyr {

namespace {

// The weights at one grid wavelength. Rows are matched to spectrum entries by position alone, so
// the table has to follow the grid constants: with too few rows it would still compile, and the
// zero-filled tail would drop the longest wavelengths.
struct GridRow {
    float x, y, z;
    float d65;
};

// CIE 1931 2-degree colour-matching functions (four decimals) and the
// relative power of illuminant D65, 370 to 780 nm in 10 nm steps.
constexpr GridRow kGrid[kMultiLayerSpectrumSize] = {
    {0.0004f, 0.0000f, 0.0019f, 52.0891f}, // 370
    {0.0014f, 0.0000f, 0.0065f, 49.9755f}, // 380
    {0.0042f, 0.0001f, 0.0201f, 54.6482f}, // 390
    {0.0143f, 0.0004f, 0.0679f, 82.7549f}, // 400
    {0.0435f, 0.0012f, 0.2074f, 91.486f}, // 410
    {0.1344f, 0.0040f, 0.6456f, 93.4318f}, // 420
    {0.2839f, 0.0116f, 1.3856f, 86.6823f}, // 430
    {0.3483f, 0.0230f, 1.7471f, 104.865f}, // 440
    {0.3362f, 0.0380f, 1.7721f, 117.008f}, // 450
    {0.2908f, 0.0600f, 1.6692f, 117.812f}, // 460
    {0.1954f, 0.0910f, 1.2876f, 114.861f}, // 470
    {0.0956f, 0.1390f, 0.8130f, 115.923f}, // 480
    {0.0320f, 0.2080f, 0.4652f, 108.811f}, // 490
    {0.0049f, 0.3230f, 0.2720f, 109.354f}, // 500
    {0.0093f, 0.5030f, 0.1582f, 107.802f}, // 510
    {0.0633f, 0.7100f, 0.0782f, 104.79f}, // 520
    {0.1655f, 0.8620f, 0.0422f, 107.689f}, // 530
    {0.2904f, 0.9540f, 0.0203f, 104.405f}, // 540
    {0.4334f, 0.9950f, 0.0087f, 104.046f}, // 550
    {0.5945f, 0.9950f, 0.0039f, 100.0f}, // 560
    {0.7621f, 0.9520f, 0.0021f, 96.3342f}, // 570
    {0.9163f, 0.8700f, 0.0017f, 95.788f}, // 580
    {1.0263f, 0.7570f, 0.0011f, 88.6856f}, // 590
    {1.0622f, 0.6310f, 0.0008f, 90.0062f}, // 600
    {1.0026f, 0.5030f, 0.0003f, 89.5991f}, // 610
    {0.8544f, 0.3810f, 0.0002f, 87.6987f}, // 620
    {0.6424f, 0.2650f, 0.0000f, 83.2886f}, // 630
    {0.4479f, 0.1750f, 0.0000f, 83.6992f}, // 640
    {0.2835f, 0.1070f, 0.0000f, 80.0268f}, // 650
    {0.1649f, 0.0610f, 0.0000f, 80.2146f}, // 660
    {0.0874f, 0.0320f, 0.0000f, 82.2778f}, // 670
    {0.0468f, 0.0170f, 0.0000f, 78.2842f}, // 680
    {0.0227f, 0.0082f, 0.0000f, 69.7213f}, // 690
    {0.0114f, 0.0041f, 0.0000f, 71.6091f}, // 700
    {0.0058f, 0.0021f, 0.0000f, 74.349f}, // 710
    {0.0029f, 0.0010f, 0.0000f, 61.604f}, // 720
    {0.0014f, 0.0005f, 0.0000f, 69.8856f}, // 730
    {0.0007f, 0.0002f, 0.0000f, 75.087f}, // 740
    {0.0003f, 0.0001f, 0.0000f, 63.5927f}, // 750
    {0.0002f, 0.0001f, 0.0000f, 46.4182f}, // 760
    {0.0001f, 0.0000f, 0.0000f, 66.8054f}, // 770
    {0.0000f, 0.0000f, 0.0000f, 63.3828f}, // 780
};

// Rows give red, green and blue, columns take X, Y and Z. D65 white, about (0.9505, 1, 1.089),
// gives red 3.080 - 1.537 - 0.543, which is 1.
constexpr double kXyzToRgb[3][3] = {
    {3.240479, -1.53715, -0.498535},
    {-0.969256, 1.875992, 0.041556},
    {0.055648, -0.204043, 1.057311},
};

// Each factor is converted to Real before it is multiplied, so the float version rounds at every
// step and can differ from the double one in the last digits. Without the illuminant each
// wavelength has weight 1.
template <typename Real>
std::array<Real, 3> weightedSums(const MultiLayerSpectrum &s, bool illuminant)
{
    std::array<Real, 3> sum{};
    for (int i = 0; i < kMultiLayerSpectrumSize; ++i) {
        const Real w = illuminant ? Real(kGrid[i].d65) : Real(1);
        const Real v = Real(s[size_t(i)]) * w;
        sum[0] += v * Real(kGrid[i].x);
        sum[1] += v * Real(kGrid[i].y);
        sum[2] += v * Real(kGrid[i].z);
    }
    return sum;
}

// All three sums are divided by the white's Y, which keeps their ratios and so the hue. The 10 nm
// step is left out because it would cancel between sum and divisor.
template <typename Real>
std::array<Real, 3> xyzUnderD65(const MultiLayerSpectrum &s)
{
    Real white = 0;
    for (const GridRow &row : kGrid)
        white += Real(row.y) * Real(row.d65);
    std::array<Real, 3> xyz = weightedSums<Real>(s, true);
    for (Real &c : xyz)
        c /= white;
    return xyz;
}

} // namespace

std::array<double, 3> spectrumToXyz(const MultiLayerSpectrum &s)
{
    return xyzUnderD65<double>(s);
}

std::array<float, 3> spectrumToXyzSingle(const MultiLayerSpectrum &s)
{
    return xyzUnderD65<float>(s);
}

// The divisor is a constant that equals the sum of the table's y column, so a change to that
// column must be carried over to it.
std::array<float, 3> spectrumToXyzEqualEnergy(const MultiLayerSpectrum &s)
{
    std::array<float, 3> xyz = weightedSums<float>(s, false);
    for (float &c : xyz)
        c /= float(kObserverYSum);
    return xyz;
}

std::array<double, 3> spectrumToLinearRgb(const MultiLayerSpectrum &s)
{
    const std::array<double, 3> xyz = spectrumToXyz(s);
    std::array<double, 3> rgb;
    for (int c = 0; c < 3; ++c)
        rgb[size_t(c)] = kXyzToRgb[c][0] * xyz[0] + kXyzToRgb[c][1] * xyz[1] + kXyzToRgb[c][2] * xyz[2];
    return rgb;
}

// The lift comes before the scaling because it raises the largest channel too. (-0.2, 0.5, 1.3) is
// lifted to (0, 0.7, 1.5) and scaled to about (0, 0.47, 1); in the other order the largest would
// end above 1.
vyrColor spectrumToRgb(const MultiLayerSpectrum &s)
{
    std::array<double, 3> rgb = spectrumToLinearRgb(s);
    const double lowest = std::min({rgb[0], rgb[1], rgb[2]});
    if (lowest < 0.0)
        for (double &c : rgb)
            c -= lowest;
    const double highest = std::max({rgb[0], rgb[1], rgb[2]});
    if (highest > 1.0)
        for (double &c : rgb)
            c /= highest;
    return {narrowToFloat(rgb[0]), narrowToFloat(rgb[1]), narrowToFloat(rgb[2])};
}

} // namespace vyr

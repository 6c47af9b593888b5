// Colour of a spectrum on the multi-layer grid: CIE 1931 XYZ under D65 and
// linear sRGB.
#pragma once

#include <array>

#include "vyrrender/optics/vyrmultilayerspectrum.h"
#include "vyrrender/math/vyrmath.h"

namespace vyr {

// Sum of the 2-degree observer's y over the grid.
constexpr double kObserverYSum = 10.6856;

// X, Y, Z under D65, scaled so that a spectrum of ones has Y = 1; summed in
// double precision.
std::array<double, 3> spectrumToXyz(const MultiLayerSpectrum &s);
// The same sums in single precision.
std::array<float, 3> spectrumToXyzSingle(const MultiLayerSpectrum &s);
// Under an equal-energy illuminant: each sum over the observer divided by
// kObserverYSum, in single precision.
std::array<float, 3> spectrumToXyzEqualEnergy(const MultiLayerSpectrum &s);

// Linear sRGB (D65 white) of spectrumToXyz as it is: out of the gamut a
// channel falls below 0 or rises above 1.
std::array<double, 3> spectrumToLinearRgb(const MultiLayerSpectrum &s);
// Linear sRGB (D65 white) of spectrumToXyz: negative channels lift all
// three by the smallest, then a largest channel above 1 scales all three
// down to it.
vyrColor spectrumToRgb(const MultiLayerSpectrum &s);

} // namespace vyr

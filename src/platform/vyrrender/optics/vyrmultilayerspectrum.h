// A spectrum of the multi-layer (thin-film) calculation: one value per
// wavelength from 370 nm to 780 nm in 10 nm steps.
#pragma once

#include <array>

namespace vyr {

constexpr int kMultiLayerSpectrumFirstNm = 370;
constexpr int kMultiLayerSpectrumStepNm = 10;
constexpr int kMultiLayerSpectrumSize = 42;

using MultiLayerSpectrum = std::array<float, kMultiLayerSpectrumSize>;

} // namespace vyr

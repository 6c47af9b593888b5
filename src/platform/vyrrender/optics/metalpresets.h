// The measured metals a metal material may name by number: complex
// refractive indices from published optical constants.
#pragma once

#include "vyrrender/optics/spectralsample.h"

namespace vyr {

// Presets 1 to 13, in the metal node's numbering.
constexpr int kMetalPresetCount = 13;

// The samples of a preset, sorted by wavelength; empty for another number.
SpectralSamples metalPreset(int preset);
// Its name ("Gold", ...); null for another number.
const char *metalPresetName(int preset);

} // namespace vyr

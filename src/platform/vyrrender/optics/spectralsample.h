// One sample of a complex refractive index N = n + i k at a wavelength in
// nanometres, the wavelength unit of all multi-layer optics.
#pragma once

#include <vector>

namespace vyr {

struct SpectralSample {
    double n = 0.0;
    double k = 0.0;
    double wavelength = 0.0;
};

using SpectralSamples = std::vector<SpectralSample>;

inline bool operator==(const SpectralSample &a, const SpectralSample &b)
{
    return a.n == b.n && a.k == b.k && a.wavelength == b.wavelength;
}

} // namespace vyr

// Spectral refractive-index data of a material: sorted sample lists, samples
// of a dielectric from its index and Abbe number, and interpolation.
#pragma once

#include <complex>
#include <vector>

#include "vyrrender/optics/spectralsample.h"
#include "vyrrender/optics/vyrmultilayerspectrum.h"

namespace vyr {

// The spectral grid, 370 to 780 nm in 10 nm steps, in single precision.
float spectralGridNm(int index);

// Samples with a finite positive wavelength and finite n and k; the others
// have no place in a sorted list.
bool isUsableSample(const SpectralSample &s);

// A copy sorted by ascending wavelength, without the samples that are not
// usable; equal wavelengths keep their order.
SpectralSamples sortedSamples(const SpectralSamples &list);

// Consecutive (wavelength, n, k) triples, sorted; a trailing part triple is
// ignored.
SpectralSamples samplesFromTriples(const std::vector<float> &values);

// The list becomes the one sample (n, k) at 400 nm: the same index everywhere.
void constantSamples(SpectralSamples &list, double n, double k);

// A non-absorbing dielectric on the spectral grid by Cauchy's formula, from
// the index at 589.3 nm and the Abbe number (none at or below 0: no dispersion).
SpectralSamples cauchySamples(double nd, double abbe);

// n + i k at the wavelength, linear between neighbours and held at the ends.
// The list must be sorted and hold at least one sample.
std::complex<double> interpolateIndex(const SpectralSamples &list, double wavelength);

bool hasSamples(const SpectralSamples &list);
bool hasNonAbsorbingSample(const SpectralSamples &list);

} // namespace vyr

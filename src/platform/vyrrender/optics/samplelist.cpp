/*
 * Builds wavelength-ordered lists of index samples and reads an index back from them. Data from
 * outside goes through one filter and one sort, while the constant and Cauchy builders write lists
 * that are already in order. interpolateIndex relies on that order and reads both ends at once, so
 * an empty list has to be ruled out before the call.
 */
#include "vyrrender/optics/samplelist.h"

#include "vyrrender/optics/narrowfloat.h"

#include <algorithm>
#include <cmath>

namespace vyr {

float spectralGridNm(int index)
{
    return float(kMultiLayerSpectrumFirstNm + kMultiLayerSpectrumStepNm * index);
}

bool isUsableSample(const SpectralSample &s)
{
    return std::isfinite(s.wavelength) && s.wavelength > 0.0 && std::isfinite(s.n) && std::isfinite(s.k);
}

SpectralSamples sortedSamples(const SpectralSamples &list)
{
    SpectralSamples sorted;
    sorted.reserve(list.size());
    std::copy_if(list.begin(), list.end(), std::back_inserter(sorted), isUsableSample);
    // The filter has to run first: a NaN wavelength would break the strict ordering that the sort
    // needs.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpectralSample &a, const SpectralSample &b) { return a.wavelength < b.wavelength; });
    return sorted;
}

SpectralSamples samplesFromTriples(const std::vector<float> &values)
{
    SpectralSamples list;
    // Adding to i instead of subtracting from the unsigned size keeps short lists from wrapping
    // around; seven values give two triples.
    for (size_t i = 0; i + 2 < values.size(); i += 3)
        list.push_back({double(values[i + 1]), double(values[i + 2]), double(values[i])});
    return sortedSamples(list);
}

void constantSamples(SpectralSamples &list, double n, double k)
{
    list.assign(1, SpectralSample{n, k, 400.0});
}

SpectralSamples cauchySamples(double nd, double abbe)
{
    // The squares of the F, C and d lines (486.1, 656.3 and 589.3 nm).
    constexpr float kF2 = 236293.22f;
    constexpr float kC2 = 430729.7f;
    constexpr float kD2 = 347274.47f;
    const float n = narrowToFloat(nd);
    const float v = narrowToFloat(abbe);
    float a = n;
    float b = 0.0f;
    if (v > 0.0f) {
        // Solves n = a + b / lambda^2 with the Abbe number as (n - 1) / (nF - nC). An index of 1.5
        // and an Abbe number of 60 give b of about 4362 and a of about 1.4874.
        b = (n - 1.0f) / (v / kF2 - v / kC2);
        a = n - b / kD2;
    }
    SpectralSamples list;
    list.reserve(kMultiLayerSpectrumSize);
    for (int i = 0; i < kMultiLayerSpectrumSize; ++i) {
        const float lambda = spectralGridNm(i);
        list.push_back({double(a + b / (lambda * lambda)), 0.0, double(lambda)});
    }
    return list;
}

std::complex<double> interpolateIndex(const SpectralSamples &list, double wavelength)
{
    const SpectralSample &front = list.front();
    const SpectralSample &back = list.back();
    // Written so that a NaN wavelength lands on the first sample.
    if (!(wavelength > front.wavelength))
        return {front.n, front.k};
    if (wavelength >= back.wavelength)
        return {back.n, back.k};
    const auto b = std::upper_bound(list.begin(), list.end(), wavelength,
                                    [](double w, const SpectralSample &s) { return w < s.wavelength; });
    const SpectralSample &hi = *b;
    const SpectralSample &lo = *(b - 1);
    // The wavelength lies strictly between the ends here, so both neighbours exist and hi is
    // strictly above lo, even among duplicates. Between samples at 400 and 500, 425 gives t =
    // 0.25.
    const double t = (wavelength - lo.wavelength) / (hi.wavelength - lo.wavelength);
    return {lo.n + t * (hi.n - lo.n), lo.k + t * (hi.k - lo.k)};
}

bool hasSamples(const SpectralSamples &list)
{
    return !list.empty();
}

bool hasNonAbsorbingSample(const SpectralSamples &list)
{
    return std::any_of(list.begin(), list.end(), [](const SpectralSample &s) { return s.k == 0.0; });
}

} // namespace vyr

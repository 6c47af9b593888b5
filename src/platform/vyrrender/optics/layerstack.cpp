/*
 * Computes how much light a film stack reflects and transmits. The coherent evaluations start a
 * transfer-matrix state in the medium the light comes from, apply the layers in the order the
 * light meets them, and only then name the medium on the far side. The reflectance spectrum
 * repeats this over the wavelength grid and is the source of the colour. The incoherent
 * reflectance bypasses that state and adds up intensities from the Fresnel equations. Stacks
 * themselves are created and destroyed through the render library's allocator.
 */
#include "vyrrender/optics/layerstack.h"

#include <cmath>
#include <new>

#include "vyrrender/optics/narrowfloat.h"
#include "vyrrender/optics/spectrumcolor.h"
#include "vyrrender/optics/transfermatrix.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {

namespace {

// The single-precision 1e-5 below which a base counts as transparent.
constexpr double kTransparentBase = double(1e-5f);

// Reflectance per polarisation. The two stay apart until the last step, because the bounce formula
// is not linear and averaging earlier would change the result.
struct Fresnel {
    double s = 0.0;
    double p = 0.0;
};

// |r|^2 for both polarisations between media of indices na and nb, with the
// cosines of the angles in each.
Fresnel interfaceReflectance(Complex na, Complex cosA, Complex nb, Complex cosB)
{
    // Squares the magnitude of the amplitude ratio. At normal incidence from index 1 to 1.5, both
    // polarisations give (0.5 / 2.5)^2 = 0.04.
    const auto r = [](Complex ea, Complex eb) { return std::norm((ea - eb) / (ea + eb)); };
    return {r(na * cosA, nb * cosB), r(cosA / na, cosB / nb)};
}

double mean(const Fresnel &f)
{
    return (f.s + f.p) / 2.0;
}

// Light from the outer medium through the layers, last to first.
TransferMatrixState sweepFromOutside(const std::vector<StackLayer> &layers, double wavelength, double cos0,
                                     double nOuter)
{
    TransferMatrixState state;
    state.start(wavelength, nOuter, cos0);
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        state.applyLayer(layer->interpolateIndex(wavelength), layer->thickness);
    // The base is not applied here; callers pass its index when they ask for the reflectance or
    // transmittance.
    return state;
}

} // namespace

StackResponse LayerStack::forwardResponse(double wavelength, double cos0, double nOuter) const
{
    const Complex nb = vyr::interpolateIndex(base, wavelength);
    // The light starts in the base and the sweep takes a real starting index, so even a tiny
    // absorption gives the zero response, unlike the 1e-5 tolerance of the reverse direction.
    if (nb.imag() != 0.0 || std::isnan(nb.imag()))
        return {};
    TransferMatrixState state;
    state.start(wavelength, nb.real(), cos0);
    for (const StackLayer &layer : layers)
        state.applyLayer(layer.interpolateIndex(wavelength), layer.thickness);
    return {narrowToFloat(state.reflectance(Complex(nOuter))), narrowToFloat(state.transmittance(nOuter))};
}

StackResponse LayerStack::reverseResponse(double wavelength, double cos0, double nOuter) const
{
    const Complex nb = vyr::interpolateIndex(base, wavelength);
    const TransferMatrixState state = sweepFromOutside(layers, wavelength, cos0, nOuter);
    StackResponse response;
    response.r = narrowToFloat(state.reflectance(nb));
    // For an absorbing base t keeps its initial 0, while r is still valid.
    if (std::abs(nb.imag()) < kTransparentBase)
        response.t = narrowToFloat(state.transmittance(nb.real()));
    return response;
}

double LayerStack::reflectanceAt(double wavelength, double cos0, double nOuter) const
{
    return sweepFromOutside(layers, wavelength, cos0, nOuter).reflectance(vyr::interpolateIndex(base, wavelength));
}

double LayerStack::incoherentReflectance(double wavelength, double cos0, double nOuter) const
{
    if (layers.size() > 1)
        return 0.0;
    const Complex outer(nOuter);
    const Complex cosOuter(cos0);
    const Complex nb = vyr::interpolateIndex(base, wavelength);
    if (layers.empty()) {
        Complex cosBase;
        // With no refracted ray, all the light is reflected.
        if (!refractedCosine(cosOuter, outer / nb, cosBase))
            return 1.0;
        return mean(interfaceReflectance(outer, cosOuter, nb, cosBase));
    }
    const Complex n1 = layers.front().interpolateIndex(wavelength);
    Complex cos1;
    if (!refractedCosine(cosOuter, outer / n1, cos1))
        return 1.0;
    const Fresnel r1 = interfaceReflectance(outer, cosOuter, n1, cos1);
    // An absorbing film counts by its front surface alone; light that enters it is taken as lost.
    if (n1.imag() != 0.0)
        return mean(r1);
    // Starts as total reflection at the base and is replaced only if a refracted ray exists. With
    // b = 1 the sum below then comes to 1.
    Fresnel r2{1.0, 1.0};
    Complex cosBase;
    if (refractedCosine(cos1, n1 / nb, cosBase))
        r2 = interfaceReflectance(n1, cos1, nb, cosBase);
    // Multiple incoherent bounces inside the layer.
    const auto total = [](double a, double b) {
        // Closed form of the geometric series of bounces: a, plus light that enters, reflects off
        // the base and leaves after any number of round trips. Two surfaces of 0.04 give about
        // 0.0769. The guard avoids 0 / 0 when both reflect fully.
        return a * b >= 1.0 ? 1.0 : a + (1.0 - a) * (1.0 - a) * b / (1.0 - a * b);
    };
    return (total(r1.s, r2.s) + total(r1.p, r2.p)) / 2.0;
}

MultiLayerSpectrum LayerStack::reflectanceSpectrum(double cos0, double nOuter) const
{
    MultiLayerSpectrum spectrum{};
    for (int i = 0; i < kMultiLayerSpectrumSize; ++i)
        spectrum[size_t(i)] = narrowToFloat(reflectanceAt(spectralGridNm(i), cos0, nOuter));
    return spectrum;
}

vyrColor LayerStack::reflectedColor(double cos0, double nOuter) const
{
    return spectrumToRgb(reflectanceSpectrum(cos0, nOuter));
}

void LayerStackDelete::operator()(LayerStack *stack) const
{
    if (!stack)
        return;
    // The object was placed into memory from vyr_malloc, so it is destroyed by hand and the block
    // returned to vyr_free; a plain delete would use the wrong allocator.
    stack->~LayerStack();
    vyr_free(stack);
}

LayerStackPtr makeLayerStack()
{
    void *memory = vyr_malloc(sizeof(LayerStack));
    // Checked before the placement new, which must not be given a null address.
    if (!memory)
        throw std::bad_alloc();
    // The new stack has an empty base list, which must be filled before any evaluation.
    return LayerStackPtr(new (memory) LayerStack());
}

} // namespace vyr

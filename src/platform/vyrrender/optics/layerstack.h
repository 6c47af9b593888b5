// A stack of thin films on a base medium and its spectral evaluation. The
// layer at index 0 touches the base; the last one touches the outer medium,
// which is not part of the stack: every evaluation takes its real index and
// the cosine of the angle of incidence in the medium the light comes from.
// Wavelengths and thicknesses in nanometres.
#pragma once

#include <complex>
#include <memory>
#include <utility>
#include <vector>

#include "vyrrender/optics/samplelist.h"
#include "vyrrender/optics/vyrmultilayerspectrum.h"
#include "vyrrender/math/vyrmath.h"

namespace vyr {

struct StackLayer {
    SpectralSamples samples;
    double thickness = 500.0;

    std::complex<double> interpolateIndex(double wavelength) const
    {
        return vyr::interpolateIndex(samples, wavelength);
    }
};

// Reflectance and transmittance in single precision.
struct StackResponse {
    float r = 0.0f;
    float t = 0.0f;
};

class LayerStack {
public:
    // The lists must be sorted and non-empty before an evaluation.
    SpectralSamples base;
    std::vector<StackLayer> layers;

    int layerCount() const { return int(layers.size()); }

    // Light from the base through the layers in list order into the outer
    // medium; (0, 0) for an absorbing base.
    StackResponse forwardResponse(double wavelength, double cos0, double nOuter) const;
    // Light from the outer medium through the layers in reverse onto the base.
    StackResponse reverseResponse(double wavelength, double cos0, double nOuter) const;
    // The reflectance of reverseResponse in double precision.
    double reflectanceAt(double wavelength, double cos0, double nOuter) const;
    // Without interference, for a bare or singly coated base (0 for more layers).
    double incoherentReflectance(double wavelength, double cos0, double nOuter) const;
    // The reflectance over the spectral grid seen from outside.
    MultiLayerSpectrum reflectanceSpectrum(double cos0, double nOuter) const;
    // Linear RGB of the reflectance over the spectral grid seen from outside.
    vyrColor reflectedColor(double cos0, double nOuter) const;
};

// Stacks are made in the render library's memory and belong to the caller.
struct LayerStackDelete {
    void operator()(LayerStack *stack) const;
};
using LayerStackPtr = std::unique_ptr<LayerStack, LayerStackDelete>;

LayerStackPtr makeLayerStack();

} // namespace vyr

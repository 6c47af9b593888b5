// What a multi-layer specification hands over while it is read: named
// materials and the layers in document order. Names are UTF-8.
#pragma once

#include <string>

#include "vyrrender/optics/spectralsample.h"

namespace vyr {

class MultiLayerBuilder {
public:
    virtual ~MultiLayerBuilder() = default;
    // Each answers whether the builder accepted the item.
    virtual bool addDielectric(const std::string &name, double n, double abbe) = 0;
    virtual bool addSampledMaterial(const std::string &name, const SpectralSamples &samples) = 0;
    virtual bool addFileMaterial(const std::string &name, const std::string &filename) = 0;
    // Thickness in nanometres, -1 when the layer gave none.
    virtual bool addLayer(const std::string &material, double thickness) = 0;

protected:
    MultiLayerBuilder() = default;
    MultiLayerBuilder(const MultiLayerBuilder &) = default;
    MultiLayerBuilder &operator=(const MultiLayerBuilder &) = default;
};

} // namespace vyr

// Turns a multi-layer specification into a layer stack: dielectrics become
// sampled data, files are read, the last layer's material is the base and
// the layers above it follow outwards.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyrrender/optics/layerstack.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerbuilder.h"

namespace vyr {

class LayerStackBuilder : public MultiLayerBuilder {
public:
    // File materials are looked for in the package folder (when given), then
    // in the render library's search paths.
    explicit LayerStackBuilder(std::string packageFolder = std::string());

    bool addDielectric(const std::string &name, double n, double abbe) override;
    bool addSampledMaterial(const std::string &name, const SpectralSamples &samples) override;
    bool addFileMaterial(const std::string &name, const std::string &filename) override;
    bool addLayer(const std::string &material, double thickness) override;

    // None without layers or when the substrate's material is unknown.
    LayerStackPtr buildStack() const;

    const std::map<std::string, SpectralSamples> &materials() const { return m_materials; }
    const std::vector<std::pair<std::string, double>> &layers() const { return m_layers; }

private:
    std::string m_packageFolder;
    std::map<std::string, SpectralSamples> m_materials;
    std::vector<std::pair<std::string, double>> m_layers;
    bool m_tooManyLayers = false;
};

// Parses and builds; none, with a message, on every failure. File materials
// resolve as LayerStackBuilder says.
LayerStackPtr buildLayerStack(const std::string &text, const std::string &packageFolder = std::string());

} // namespace vyr

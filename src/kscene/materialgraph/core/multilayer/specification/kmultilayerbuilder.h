// Loads a specification text into the editing model.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "kscene/materialgraph/core/multilayer/specification/multilayerbuilder.h"

namespace vyrMaterialGraph {

class KMultiLayerModel;

class KMultiLayerBuilder : public vyr::MultiLayerBuilder {
public:
    // The model is filled, not owned.
    explicit KMultiLayerBuilder(KMultiLayerModel *model);

    bool addDielectric(const std::string &name, double n, double abbe) override;
    bool addSampledMaterial(const std::string &name, const vyr::SpectralSamples &samples) override;
    // Only the file's name is kept; the file is not read here.
    bool addFileMaterial(const std::string &name, const std::string &filename) override;
    // A missing or negative thickness becomes 0; layers wait for the end of
    // the read.
    bool addLayer(const std::string &material, double thickness) override;

    // Replaces the model's content with the specification. False, with the
    // model unchanged, for a text that is not a JSON object; false, keeping
    // what was read, for a specification that fails on the way.
    bool read(const QString &text);

private:
    KMultiLayerModel *m_model;
    std::vector<std::pair<QString, double>> m_pending;
};

} // namespace vyrMaterialGraph

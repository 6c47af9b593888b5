/*
 * Turns the editing model into the JSON that readMultiLayerSpecification takes. Each material name
 * becomes a top-level member through definitionJson, and the layers follow as an array in model
 * order.
 */
#include "kscene/materialgraph/core/multilayer/specification/multilayerwriter.h"

#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"

using nlohmann::json;

namespace vyrMaterialGraph {

namespace {

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// The kinds are tested in the order dielectric, file, samples. A material with none of them
// becomes JSON null, which readMaterial refuses.
json definitionJson(const KMultiLayerModel::Material &m)
{
    if (m.isDielectric())
        return {{"n", m.n}, {"abbe", m.abbe}};
    if (!m.filename.isEmpty())
        return {{"filename", utf8(m.filename)}};
    if (m.samples.isEmpty())
        return nullptr;
    json wavelength = json::array();
    json n = json::array();
    json k = json::array();
    for (const vyr::SpectralSample &s : m.samples) {
        wavelength.push_back(s.wavelength);
        n.push_back(s.n);
        k.push_back(s.k);
    }
    return {{"wavelength", std::move(wavelength)}, {"n", std::move(n)}, {"k", std::move(k)}};
}

} // namespace

json writeMultiLayerSpecification(const KMultiLayerModel &model)
{
    const QStringList names = model.materialNames();
    if (names.isEmpty())
        return nullptr;
    json document = json::object();
    for (const QString &name : names)
        document[utf8(name)] = definitionJson(model.material(name));
    json layers = json::array();
    const int count = model.layerCount();
    for (int i = 0; i < count; ++i) {
        const KMultiLayerModel::Layer layer = model.layer(i);
        // The negated comparison also catches a thickness that is not a number. The null entry
        // keeps the later layers at their index, and makes the reader return false.
        if (layer.material.isEmpty() || !(layer.thickness >= 0.0)) {
            layers.push_back(nullptr);
            continue;
        }
        json entry = {{"material", utf8(layer.material)}};
        // With three layers, entries 0 and 1 carry a thickness and entry 2 does not.
        if (i < count - 1)
            entry["thickness"] = layer.thickness;
        layers.push_back(std::move(entry));
    }
    document["layers"] = std::move(layers);
    return document;
}

} // namespace vyrMaterialGraph

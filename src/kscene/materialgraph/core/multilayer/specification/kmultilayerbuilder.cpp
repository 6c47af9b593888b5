/*
 * Reads a JSON specification into the editing model. After the size and syntax checks, read
 * empties the model and hands itself to the specification reader, which reports back through the
 * add methods. Materials go straight into the model, while layers wait in m_pending, because the
 * model adds on top and so needs them in reverse: coat, pigment, base are added as base, pigment,
 * coat.
 */
#include "kscene/materialgraph/core/multilayer/specification/kmultilayerbuilder.h"

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerspecification.h"

namespace vyrMaterialGraph {

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

} // namespace

KMultiLayerBuilder::KMultiLayerBuilder(KMultiLayerModel *model) : m_model(model)
{
}

bool KMultiLayerBuilder::addDielectric(const std::string &name, double n, double abbe)
{
    // Only the fields of one kind are filled; the model refuses the rest, such as n = 0.9 without
    // a file or samples.
    KMultiLayerModel::Material definition;
    definition.n = n;
    definition.abbe = abbe;
    return m_model->addMaterial(fromUtf8(name), definition);
}

bool KMultiLayerBuilder::addSampledMaterial(const std::string &name, const vyr::SpectralSamples &samples)
{
    KMultiLayerModel::Material definition;
    definition.samples = QVector<vyr::SpectralSample>(samples.begin(), samples.end());
    return m_model->addMaterial(fromUtf8(name), definition);
}

bool KMultiLayerBuilder::addFileMaterial(const std::string &name, const std::string &filename)
{
    KMultiLayerModel::Material definition;
    definition.filename = fromUtf8(filename);
    return m_model->addMaterial(fromUtf8(name), definition);
}

bool KMultiLayerBuilder::addLayer(const std::string &material, double thickness)
{
    if (m_pending.size() >= vyr::kSpecificationMaxLayers)
        return false;
    // A NaN fails the comparison and is kept; the model refuses it later, which makes read return
    // false.
    m_pending.emplace_back(fromUtf8(material), thickness < 0.0 ? 0.0 : thickness);
    return true;
}

bool KMultiLayerBuilder::read(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters, and is checked before any parsing.
    if (size_t(utf8.size()) > vyr::kSpecificationMaxBytes)
        return false;
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const nlohmann::json::exception &) {
        return false;
    }
    if (!document.is_object())
        return false;
    m_model->clear();
    // Without this a second read would add its layers to those of the first.
    m_pending.clear();
    try {
        // A failure here leaves the materials added so far but no layers, as those are moved over
        // only afterwards.
        if (!vyr::readMultiLayerSpecification(*this, document))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // The model puts each layer on top, so the last of the document goes first.
    for (auto layer = m_pending.rbegin(); layer != m_pending.rend(); ++layer)
        if (m_model->addLayer(layer->first, layer->second) < 0)
            return false;
    return true;
}

} // namespace vyrMaterialGraph

/*
 * Builds the layer stack for rendering from a JSON specification. buildLayerStack checks and
 * parses the text, lets the specification reader fill a LayerStackBuilder and then calls
 * buildStack. Dielectrics and files are both turned into samples and pass through
 * addSampledMaterial, so one filter serves every material. Layers keep only a material name until
 * buildStack looks it up, so materials and layers may arrive in any order before that call.
 */
#include "kscene/materialgraph/core/multilayer/specification/layerstackbuilder.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerspecification.h"
#include "kscene/materialgraph/core/multilayer/files/packagefiles.h"
#include "rtapi/values/vyrfilestream.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {

namespace {

constexpr double kDefaultThickness = 100.0;

} // namespace

LayerStackBuilder::LayerStackBuilder(std::string packageFolder) : m_packageFolder(std::move(packageFolder))
{
}

bool LayerStackBuilder::addDielectric(const std::string &name, double n, double abbe)
{
    return addSampledMaterial(name, cauchySamples(n, abbe));
}

bool LayerStackBuilder::addSampledMaterial(const std::string &name, const SpectralSamples &samples)
{
    SpectralSamples sorted = sortedSamples(samples);
    // The filter only removes samples, so a difference in size is the number dropped; it has to be
    // taken before sorted is moved into the map.
    if (sorted.size() != samples.size())
        vyr_warning("Material '%s' drops %zu samples without a positive wavelength or with an index that is "
                    "not a number\n",
                    name.c_str(), samples.size() - sorted.size());
    if (sorted.empty())
        return false;
    // emplace does not overwrite: for a name already present the first samples stay, and the call
    // still returns true.
    m_materials.emplace(name, std::move(sorted));
    return true;
}

bool LayerStackBuilder::addFileMaterial(const std::string &name, const std::string &filename)
{
    const IorLayout layout = iorLayoutOf(filename);
    if (layout == IorLayout::None) {
        vyr_critical("Unknown file type \"%s\"\n", filename.c_str());
        return false;
    }
    // Comes before the name is combined with any folder, so a refused name is neither searched for
    // nor opened.
    if (!isContainedFileName(filename)) {
        vyr_critical("Refused \"%s\": a material file must lie inside the package folder or a search path\n",
                     filename.c_str());
        return false;
    }
    std::vector<std::string> folders;
    // An empty package folder is left out of the search; a given one goes first, ahead of the
    // search paths.
    if (!m_packageFolder.empty())
        folders.push_back(m_packageFolder);
    for (const std::string &path : vyr_search_paths())
        folders.push_back(path);
    const std::string path = findContainedFile(filename, folders);
    std::ifstream in;
    // An empty path means nothing was found and skips the opening. Binary mode hands the bytes to
    // the reader without newline translation.
    if (path.empty() || !vyr_fstream_open_utf8(in, path.c_str(), std::ios_base::in | std::ios_base::binary)) {
        vyr_critical("Failed to open \"%s\"\n", filename.c_str());
        return false;
    }
    const SpectralSamples samples = readComplexIor(in, layout);
    return !samples.empty() && addSampledMaterial(name, samples);
}

bool LayerStackBuilder::addLayer(const std::string &material, double thickness)
{
    if (m_layers.size() >= kSpecificationMaxLayers) {
        if (!m_tooManyLayers)
            vyr_critical("A specification holds at most %zu layers\n", kSpecificationMaxLayers);
        // The flag stays set, so the message appears once and buildStack returns none even if the
        // caller ignores this false, rather than a stack cut short.
        m_tooManyLayers = true;
        return false;
    }
    m_layers.emplace_back(material, thickness);
    return true;
}

LayerStackPtr LayerStackBuilder::buildStack() const
{
    if (m_layers.empty() || m_tooManyLayers)
        return nullptr;
    const std::string &substrate = m_layers.back().first;
    // An unknown substrate ends the build, as the stack would have no base; an unknown material
    // further up only loses its own layer. The substrate's thickness is not used.
    const auto base = m_materials.find(substrate);
    if (base == m_materials.end()) {
        vyr_critical("Unknown material '%s'\n", substrate.c_str());
        return nullptr;
    }
    LayerStackPtr stack = makeLayerStack();
    // For coat, pigment, base the base is set here, then pigment is pushed first and coat last.
    stack->base = base->second;
    // Outwards from the substrate: the layer next to it comes first.
    for (auto layer = std::next(m_layers.rbegin()); layer != m_layers.rend(); ++layer) {
        const auto material = m_materials.find(layer->first);
        if (material == m_materials.end()) {
            vyr_critical("Unknown layer material '%s'\n", layer->first.c_str());
            continue;
        }
        double thickness = layer->second;
        // Written as a negation so that NaN is caught together with zero and negative values; a
        // thickness of -5 becomes 100.
        if (!(thickness > 0.0)) {
            vyr_warning("Invalid thickness for layer, using 100 nm\n");
            thickness = kDefaultThickness;
        }
        stack->layers.push_back({material->second, thickness});
    }
    return stack;
}

LayerStackPtr buildLayerStack(const std::string &text, const std::string &packageFolder)
{
    // Checked before parsing, so an oversized text costs no parsing work.
    if (text.size() > kSpecificationMaxBytes) {
        vyr_critical("Invalid json: a specification holds at most %zu bytes\n", kSpecificationMaxBytes);
        return nullptr;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &e) {
        vyr_critical("Invalid json: %s\n", e.what());
        return nullptr;
    }
    if (document.is_null())
        return nullptr;
    // Covers both reading and building: a JSON value of an unexpected type throws from the library
    // and ends here as none instead of reaching the caller.
    try {
        LayerStackBuilder builder(packageFolder);
        if (!readMultiLayerSpecification(builder, document))
            return nullptr;
        return builder.buildStack();
    } catch (const std::exception &) {
        vyr_critical("Error while parsing json\n");
        return nullptr;
    }
}

} // namespace vyr

/*
 * Walks a parsed specification and feeds it to a MultiLayerBuilder, and collects file names from
 * raw specification text. readMultiLayerSpecification sends each material definition through
 * readMaterial, which picks the builder call from the members present, and only then sends the
 * layers. A refused item gives false and the walk goes on, while a wrong type met by number()
 * throws and ends it. multiLayerReferencedFiles works without a builder and turns its errors into
 * an empty set.
 */
#include "kscene/materialgraph/core/multilayer/specification/multilayerspecification.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "vyrrender/core/vyrrender.h"

using nlohmann::json;

namespace vyr {

namespace {

constexpr size_t kExcerptMaxDepth = 16;
constexpr size_t kExcerptMaxLength = 200;

double number(const json &value)
{
    if (!value.is_number())
        throw MultiLayerReadError("a number was expected");
    return value.get<double>();
}

// Null stands for a missing member and for a value that is not an object, so callers may probe
// arrays, strings or JSON null directly. A member that is present but holds JSON null still gives
// a pointer.
const json *member(const json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool readSampledMaterial(MultiLayerBuilder &builder, const std::string &name, const json &definition)
{
    const json *n = member(definition, "n");
    if (!n)
        return false;
    const json *k = member(definition, "k");
    // A plain number is a constant index and becomes a single sample: {"n": 1.5} arrives as n 1.5
    // and k 0 at wavelength 500.
    if (n->is_number()) {
        const double kValue = k && k->is_number() ? k->get<double>() : 0.0;
        return builder.addSampledMaterial(name, {{n->get<double>(), kValue, 500.0}});
    }
    const json *wavelength = member(definition, "wavelength");
    if (!wavelength || !n->is_array() || !wavelength->is_array())
        return false;
    if (k && !k->is_array())
        k = nullptr;
    // The shortest list decides. With 3 wavelengths, 3 n and 2 k, two samples are read after a
    // warning; an empty k list brings the count to 0 and the material is refused.
    size_t count = std::min(n->size(), wavelength->size());
    if (k)
        count = std::min(count, k->size());
    if (count != n->size() || count != wavelength->size() || (k && count != k->size()))
        vyr_warning("Sampled refractive index lists have inconsistent lengths (%d, %d and %d)\n",
                    int(wavelength->size()), int(n->size()), k ? int(k->size()) : 0);
    if (count == 0 || count > kSpecificationMaxSamples)
        return false;
    SpectralSamples samples;
    samples.reserve(count);
    for (size_t i = 0; i < count; ++i)
        samples.push_back({number((*n)[i]), k ? number((*k)[i]) : 0.0, number((*wavelength)[i])});
    return builder.addSampledMaterial(name, samples);
}

bool readMaterial(MultiLayerBuilder &builder, const std::string &name, const json &definition)
{
    // The order of the tests settles mixed definitions: "filename" wins over "abbe", and "abbe"
    // wins over sampled values.
    if (const json *filename = member(definition, "filename")) {
        if (!filename->is_string() || filename->get_ref<const std::string &>().empty())
            return false;
        return builder.addFileMaterial(name, filename->get<std::string>());
    }
    if (const json *abbe = member(definition, "abbe")) {
        const json *n = member(definition, "n");
        if (!n)
            return false;
        const double nValue = number(*n);
        const double abbeValue = number(*abbe);
        if (nValue < 1.0)
            return false;
        return builder.addDielectric(name, nValue, abbeValue);
    }
    return readSampledMaterial(builder, name, definition);
}

// Nesting depth without recursion, stopping once past the limit.
size_t depthUpTo(const json &value, size_t limit)
{
    // The root counts as depth 1, so [[1]] is 3 deep. The stack holds pointers into value, which
    // must stay unchanged during the walk.
    std::vector<std::pair<const json *, size_t>> pending{{&value, 1}};
    size_t deepest = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            break;
        if (node->is_structured())
            for (const json &child : *node)
                pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

} // namespace

std::string jsonExcerpt(const json &value)
{
    // The depth is tested first because dump() recurses into nested values.
    if (depthUpTo(value, kExcerptMaxDepth) > kExcerptMaxDepth)
        return value.is_array() ? "[...]" : "{...}";
    // With the replace handler, invalid UTF-8 is substituted; the default handler would throw
    // while a message is being built.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > kExcerptMaxLength)
        text = text.substr(0, kExcerptMaxLength) + "...";
    return text;
}

bool readMultiLayerSpecification(MultiLayerBuilder &builder, const json &document)
{
    if (!document.is_object())
        throw MultiLayerReadError("a specification is an object");
    const json *layers = nullptr;
    // Members come in key order, so "layers" can turn up between two materials. Only its address
    // is kept here, so that the builder has been offered every material before the first layer.
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.key() == "layers") {
            if (it->is_array())
                layers = &*it;
            continue;
        }
        // A refused material does not change the result, but a wrong type inside it throws out of
        // this loop.
        if (!readMaterial(builder, it.key(), *it))
            vyr_critical("Failed to parse material data '%s'\n", it.key().c_str());
    }
    if (!layers)
        return false;
    bool result = true;
    for (const json &layer : *layers) {
        const json *material = member(layer, "material");
        if (!material || !material->is_string()) {
            vyr_warning("Material not specified for layer '%s'\n", jsonExcerpt(layer).c_str());
            result = false;
            continue;
        }
        const json *thickness = member(layer, "thickness");
        if (!builder.addLayer(material->get<std::string>(), thickness ? number(*thickness) : -1.0))
            result = false;
    }
    return result;
}

std::set<std::string> multiLayerReferencedFiles(const std::string &text)
{
    std::set<std::string> files;
    // The size is tested before parsing, so an oversized text costs no parse.
    if (text.size() > kSpecificationMaxBytes)
        return files;
    try {
        const json document = json::parse(text);
        if (!document.is_object())
            return files;
        for (const json &definition : document) {
            const json *filename = member(definition, "filename");
            if (filename && filename->is_string())
                files.insert(filename->get<std::string>());
        }
    } catch (const std::exception &) {
        files.clear();
    }
    return files;
}

} // namespace vyr

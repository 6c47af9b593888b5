// The multi-layer specification: a JSON object whose member "layers" lists
// the layers, outermost first and the substrate last, and whose other
// members define the materials they name.
#pragma once

#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerbuilder.h"

namespace vyr {

// Limits on what one specification may ask for.
constexpr size_t kSpecificationMaxBytes = 16u << 20;
constexpr size_t kSpecificationMaxLayers = 1000;
constexpr size_t kSpecificationMaxSamples = kIorMaxSamples;

// A value of the wrong type where a number is read, or a top level that is
// not an object: the whole read fails.
class MultiLayerReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drives the builder over an object document: materials in name order, then
// the layers. True when a "layers" array was there, every layer named its
// material and the builder accepted every layer; a failed material is only
// reported. Throws MultiLayerReadError.
bool readMultiLayerSpecification(MultiLayerBuilder &builder, const nlohmann::json &document);

// The file names the top-level material definitions name; empty on any error.
std::set<std::string> multiLayerReferencedFiles(const std::string &text);

// An element as compact JSON for a message, cut short when it is long or deep.
std::string jsonExcerpt(const nlohmann::json &value);

} // namespace vyr

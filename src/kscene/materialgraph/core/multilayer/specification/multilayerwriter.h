// The editing model written back as a multi-layer specification.
#pragma once

#include <nlohmann/json.hpp>

namespace vyrMaterialGraph {

class KMultiLayerModel;

// JSON null for a model without materials. Dielectrics always carry their
// "abbe", so they read back as dielectrics; the substrate (the last layer)
// has no "thickness".
nlohmann::json writeMultiLayerSpecification(const KMultiLayerModel &model);

} // namespace vyrMaterialGraph

// Copies an engine material into the material graph being edited as new,
// unconnected nodes: the engine clones the material, the clone's shader
// edits move over to fresh shaders of the target material, and a graph
// loader makes nodes of them. Optionally only the surface comes over, the
// material's labels stripped. One run per object; GUI thread.
#pragma once

#include <cstdint>

#include "kscene/materialgraph/core/ids/graphid.h"

namespace vyrMaterialGraph {

class KShaderGraph;

class KMaterialGraphImport {
public:
    KMaterialGraphImport(int32_t sourceMaterial, KShaderGraph *target);

    void setStripLabels(bool on) { m_stripLabels = on; }
    // The imported top node; the invalid id on failure, the graph then
    // left as it was.
    NodeId run();
    bool labelsStripped() const { return m_labelsStripped; }

private:
    int32_t m_source;
    KShaderGraph *m_graph;
    bool m_stripLabels = false;
    bool m_labelsStripped = false;
};

} // namespace vyrMaterialGraph

// Replaces one legacy image texture by a current image texture (or a MatCap
// node for the MatCap projections) that places the image the same way on
// the mapping part: files, adjustments, name, sync flag and edges move
// over, the legacy mapping becomes a 2D mapping. Made, used once, dropped.
#pragma once

#include "kscene/materialgraph/core/ids/graphid.h"
#include "vyrrender/math/vyrmath.h"

namespace vyrMaterialGraph {

class KMapping2D;
class KShaderGraph;
class KShaderNode;
class KTextureMapLegacy;

class LegacyTextureUpgrade {
public:
    // Takes the legacy mapping's placement and UV matrices now.
    explicit LegacyTextureUpgrade(KTextureMapLegacy *legacy);

    // The new node's id; invalid when nothing was made (the graph is then
    // as it was).
    NodeId convert();
    // The mapping part of the conversion, on the new node's mapping.
    bool convertMapping(KMapping2D &m);

private:
    KShaderNode *makeMatCapNode();
    KShaderNode *makeTextureNode();
    bool convertPlanar(KMapping2D &m, int projection);
    bool convertBox(KMapping2D &m);
    bool convertSphere(KMapping2D &m);
    bool convertCylinder(KMapping2D &m);
    bool convertUv(KMapping2D &m);
    bool convertCamera(KMapping2D &m);
    double rigidFrame(KMapping2D &m);

    KTextureMapLegacy *m_legacy;
    KShaderGraph *m_graph;
    vyrMatrix m_placement;
    vyrMatrix m_placementInverse;
    vyrMatrix m_uvInverse;
    vyrMatrix m_textureSpace;
    vyrMatrix m_normalSpace;
};

} // namespace vyrMaterialGraph

// The scene part on which a node's texture mapping is shown and edited:
// finding it in the render library, its bounds and placement, picking it in
// the view and projecting points into the view.
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrMaterialGraph {

vyrObject *KShaderNode::mappingObject() const
{
    if (!m_graph || m_graph->mappingPart() < 0)
        return nullptr;
    return vyr_object_from_id(scene(), uint32_t(m_graph->mappingPart()));
}

bool KShaderNode::mappingObjectCenter(MappingFrame &out) const
{
    vyrObject *object = mappingObject();
    if (!object || !object->transform)
        return false;
    // An object without geometry keeps the empty box.
    vyrVector low(1e20f, 1e20f, 1e20f), high(-1e20f, -1e20f, -1e20f);
    const bool placed = object->bounding_box(low, high);
    // The library's own centre is in the object's space; the corners are
    // placed in the world, and the centre must lie with them.
    float own[3];
    object->get_center(own);
    const double lows[3] = {low.x, low.y, low.z}, highs[3] = {high.x, high.y, high.z};
    for (int i = 0; i < 3; ++i) {
        out.minimum[i] = lows[i];
        out.maximum[i] = highs[i];
        out.centre[i] = placed ? 0.5 * (lows[i] + highs[i]) : double(own[i]);
    }
    for (int i = 0; i < 16; ++i)
        out.transform[i] = object->transform->object_to_world[i];
    return true;
}

bool KShaderNode::pickMappingPart(int32_t x, int32_t y, vyrRT_pick &hit)
{
    vyrRT_api *api = renderApi();
    if (!api || !m_graph || !api->pick(x, y, &hit, 0))
        return false;
    if (hit.object_id == 0xFFFFFFFFu)
        return false;
    // A multi-material's part shows one of its sub-materials.
    const vyr::MaterialId hitMaterial(int32_t(hit.material_id));
    if (int64_t(hit.material_id) != int64_t(m_graph->materialId().value) && !m_graph->subMaterialRoot(hitMaterial))
        return false;
    m_graph->setMappingPart(int(hit.object_id));
    return true;
}

bool KShaderNode::pixelLocation(const vyrVector &point, double &x, double &y) const
{
    vyrScene *s = scene();
    return s && vyr_pixel_location(s, point, &x, &y);
}

} // namespace vyrMaterialGraph

/*
 * Answers what a multi-material lists and shows, and switches it, from either of two sources. Each
 * public function first takes a snapshot through readState, which prefers the material graph and
 * turns to the engine when there is none. Selecting then follows the source of the snapshot, so a
 * switch is announced once.
 */
#include "kscene/studios/submaterials.h"

#include <algorithm>
#include <vector>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/materialgraph/core/imaterialmodel.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "rtapi/api/vyrrt_submaterial_event.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace studios {

namespace {

// What one multi-material lists and shows, from its graph or the engine.
struct SubMaterialState {
    // The order of ids matters: a sub-material's position is the index the engine selects by. The
    // active id is 64 bits wide so that any unsigned 32-bit id fits beside -1. A graph pointer is
    // set just when the state came from a graph.
    bool multi = false;
    std::vector<uint32_t> ids;
    int64_t active = -1;
    vyrMaterialGraph::IMaterialModel *graph = nullptr;
};

// Copies the list while the lock is held, so callers can use it after the lock is gone. Without an
// api, or for a material that is no multi-material, the state stays empty.
SubMaterialState engineState(vyrRT_api *api, uint32_t materialId)
{
    SubMaterialState state;
    if (!api)
        return state;
    // The render thread swaps a multi-material's shader when it selects.
    vyrRT_api_lock_unless_held lock(api);
    vyrScene *scene = api->scene_get();
    const vyrMaterial *parent = scene ? vyr_material_get(scene, materialId) : nullptr;
    if (!parent || !(parent->flags & VYR_MATERIAL_SUB) || !parent->related)
        return state;
    state.multi = true;
    state.ids = *parent->related;
    // The engine keeps no active id here; it is found by comparing shaders. If two listed
    // materials share the shown shader, the first one is reported.
    for (uint32_t id : state.ids)
        if (const vyrMaterial *sub = vyr_material_get(scene, id); sub && sub->shader == parent->shader) {
            state.active = id;
            break;
        }
    return state;
}

// A graph has the final say: if it reports no multi-material, the engine is not asked as well.
SubMaterialState readState(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId)
{
    vyrMaterialGraph::IMaterialModel *graph =
        materials ? materials->graph(vyr::MaterialId(int32_t(materialId)), vyr::ObjectId()) : nullptr;
    if (!graph)
        return engineState(api, materialId);
    SubMaterialState state;
    state.graph = graph;
    state.multi = graph->isMultiMaterial();
    if (!state.multi)
        return state;
    for (vyr::MaterialId id : graph->subMaterialIds())
        state.ids.push_back(uint32_t(id.value));
    if (graph->activeSubMaterialId().isValid())
        state.active = graph->activeSubMaterialId().value;
    return state;
}

} // namespace

bool isMultiMaterial(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId)
{
    return readState(api, materials, materialId).multi;
}

int64_t activeSubMaterial(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId)
{
    return readState(api, materials, materialId).active;
}

int32_t subMaterialIndex(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId,
                         uint32_t subId)
{
    const SubMaterialState state = readState(api, materials, materialId);
    // A material that is no multi-material has an empty list and so ends at -1 too. Positions
    // start at 0: in {21, 35, 48}, 48 gives 2.
    const auto at = std::find(state.ids.begin(), state.ids.end(), subId);
    return at == state.ids.end() ? -1 : int32_t(at - state.ids.begin());
}

bool selectSubMaterial(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId,
                       uint32_t subId)
{
    const SubMaterialState state = readState(api, materials, materialId);
    const auto at = std::find(state.ids.begin(), state.ids.end(), subId);
    if (at == state.ids.end())
        return false;
    // The graph selects and announces the switch itself.
    if (state.graph)
        return state.graph->activateSubMaterial(vyr::MaterialId(int32_t(subId)));
    const uint32_t index = uint32_t(at - state.ids.begin());
    // A null api cannot get here: without a graph it yields an empty list, and the search above
    // has already returned false.
    if (!api->material_select(materialId, index))
        return false;
    // The material side follows the engine's choice as it follows a switch
    // made by the engine itself.
    api->feedback_event_push(new vyr::SubMaterialSwitchEvent(materialId, index));
    return true;
}

} // namespace studios

// Sub-material choices of multi-materials. With a material manager they go
// through its graph of the multi-material, which selects in the engine and
// announces the switch; without one (or for a material it cannot load)
// straight through the render engine's own multi-material interface.
#pragma once

#include <cstdint>

class vyrRT_api;

namespace vyrMaterialGraph {
class IMaterialManager;
}

namespace studios {

// The engine material is a multi-material with a list of sub-materials.
bool isMultiMaterial(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId);
// The sub-material the multi-material shows; -1 when none or unknown.
int64_t activeSubMaterial(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId);
// The position of the sub-material in the multi-material's list; -1 when
// it is not listed.
int32_t subMaterialIndex(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId,
                         uint32_t subId);
// Shows the listed sub-material and announces the switch; false when it is
// not listed or the engine refuses it.
bool selectSubMaterial(vyrRT_api *api, vyrMaterialGraph::IMaterialManager *materials, uint32_t materialId,
                       uint32_t subId);

// The same on the engine alone.
inline bool isMultiMaterial(vyrRT_api *api, uint32_t materialId) { return isMultiMaterial(api, nullptr, materialId); }
inline int64_t activeSubMaterial(vyrRT_api *api, uint32_t materialId)
{
    return activeSubMaterial(api, nullptr, materialId);
}
inline int32_t subMaterialIndex(vyrRT_api *api, uint32_t materialId, uint32_t subId)
{
    return subMaterialIndex(api, nullptr, materialId, subId);
}
inline bool selectSubMaterial(vyrRT_api *api, uint32_t materialId, uint32_t subId)
{
    return selectSubMaterial(api, nullptr, materialId, subId);
}

} // namespace studios

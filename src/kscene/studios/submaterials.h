// Sub-material choices of multi-materials read and made through the render
// engine's own multi-material interface.
#pragma once

#include <cstdint>

class vyrRT_api;

namespace studios {

// The engine material is a multi-material with a list of sub-materials.
bool isMultiMaterial(vyrRT_api *api, uint32_t materialId);
// The sub-material the multi-material shows; -1 when none or unknown.
int64_t activeSubMaterial(vyrRT_api *api, uint32_t materialId);
// The position of the sub-material in the multi-material's list; -1 when
// it is not listed.
int32_t subMaterialIndex(vyrRT_api *api, uint32_t materialId, uint32_t subId);
// Shows the listed sub-material; false when it is not listed.
bool selectSubMaterial(vyrRT_api *api, uint32_t materialId, uint32_t subId);

} // namespace studios

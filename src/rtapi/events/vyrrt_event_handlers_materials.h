// Payload offsets of the material and texture render events.
#pragma once

#include <cstddef>

namespace vyrRT_material_events {

// RT_material_assign: object, material.
constexpr size_t kAssignObject = 0;   // vyrObject *
constexpr size_t kAssignMaterial = 8; // vyrMaterial *
// RT_material_select: multi-material id, sub-material index.
constexpr size_t kSelectMaterial = 0; // uint32_t
constexpr size_t kSelectIndex = 4;    // uint32_t
// RT_material_edit_set, RT_material_edit_free.
constexpr size_t kEdit = 0;           // vyrShader_edit *
// RT_material_delete, RT_material_rename, RT_execute_geometry_shaders.
constexpr size_t kMaterialId = 0;     // uint32_t
constexpr size_t kRenameName = 8;     // char * (vyr_malloc)
// RT_environment_settings_set.
constexpr size_t kSettings = 0;       // vyrRT_environment_settings * (vyr_malloc)

} // namespace vyrRT_material_events

// Payload offsets of the object, group, time and scene-option render events.
#pragma once

#include <cstddef>

namespace vyrRT_object_events {

// RT_object_hide, RT_object_unhide: vyrObject *.
constexpr size_t kHideObject = 0;
// RT_object_delete, RT_object_undelete: uint32_t item id.
constexpr size_t kDeleteId = 0;
// RT_object_rounded_edges: vyrObject *, two floats.
constexpr size_t kRoundedObject = 0;
constexpr size_t kRoundedFirst = 8;
constexpr size_t kRoundedSecond = 12;
// RT_object_transform2(_fast): transform, local transform (vyrMatrix each),
// vyrObject *.
constexpr size_t kTransform2Matrix = 0;
constexpr size_t kTransform2Local = 128;
constexpr size_t kTransform2Object = 256;
// RT_group_transform(_fast): vyrMatrix, vyrGroup *.
constexpr size_t kGroupMatrix = 0;
constexpr size_t kGroupGroup = 128;
// RT_group_item_transform: vyrMatrix, uint32_t item id, uint8_t mode.
constexpr size_t kItemMatrix = 0;
constexpr size_t kItemId = 128;
constexpr size_t kItemMode = 132;
// RT_move_group_item: uint32_t item, parent and previous ids.
constexpr size_t kMoveItem = 0;
constexpr size_t kMoveParent = 4;
constexpr size_t kMovePrevious = 8;
// RT_set_time: float.
constexpr size_t kTime = 0;
// RT_animation_edit_set, RT_animation_edit_free: vyrAnimation_edit *.
constexpr size_t kAnimationEdit = 0;
// RT_toggle_render_nurbs: uint8_t.
constexpr size_t kNurbsOn = 0;
// RT_change_meter_scale: float.
constexpr size_t kMeterScale = 0;
// RT_set_scene_set: char * (vyr_malloc, the event's; null: none).
constexpr size_t kSceneSetName = 0;
// RT_use_threads: int32_t.
constexpr size_t kThreadCount = 0;

} // namespace vyrRT_object_events

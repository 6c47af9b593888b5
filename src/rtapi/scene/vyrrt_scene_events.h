// Payload offsets of the scene-level render events (saves, links, the
// model clear).
#pragma once

#include <cstddef>

namespace vyrRT_scene_events {

constexpr size_t kSaveName = 0;      // char *, C allocator, owned by the event
constexpr size_t kLinkTarget = 0;    // vyrScene_api *
constexpr size_t kSaveMapping = 8;   // vyrRT_texture_name_mapping *
constexpr size_t kSaveFlags = 16;    // uint32_t
constexpr size_t kSaveUserData = 24; // void *

} // namespace vyrRT_scene_events

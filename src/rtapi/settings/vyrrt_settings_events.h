// Payloads of the render events the settings post, and the session's
// re-read of the environment shader's settings.
#pragma once

#include <cstddef>

class vyrRT_session;
struct vyrRay;
struct vyrShader;

namespace vyrRT_settings_payload {

// Single values: on byte (uint8), level or count (int32), float.
constexpr size_t kValue = 0;
// RT_change_render_resolution: int32 width and height.
constexpr size_t kWidth = 0;
constexpr size_t kHeight = 4;
// RT_background_gamma: two floats.
constexpr size_t kFirst = 0;
constexpr size_t kSecond = 4;
// RT_environment_brightness: the float in the second word.
constexpr size_t kBrightness = 4;
// RT_environment_map_load: char * from the C allocator, freed by the handler.
constexpr size_t kFileName = 0;
// RT_environment_transform(_fast), RT_backplate_transform_set: the matrix
// (16 doubles); the transforms' absolute word (int32) after it.
constexpr size_t kMatrix = 0;
constexpr size_t kAbsolute = 128;
// RT_realtime_region_set: int32 start x, end x, start y, end y; on byte.
constexpr size_t kRegion = 0;
constexpr size_t kRegionOn = 16;
// RT_environment_settings_set: the settings record (vyr_malloc) whose two
// texts are vyr_string_dup copies; the handler frees all three.
constexpr size_t kRecord = 0;
// RT_set_scene_set: char * from vyr_string_dup, or null.
constexpr size_t kSceneSet = 0;

} // namespace vyrRT_settings_payload

// After a camera switch or a shader update: the session takes its
// environment switches, colours and values from the shader's report
// (query 8213), then its settings record (query 8214). Nothing without a
// shader.
void vyrRT_environment_reread(vyrRT_session &session, vyrRay *ray, vyrShader *environment);

// Render settings by flag number: one row per flag with its read and its
// write, walked by vyrRT_settings_read and vyrRT_settings_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/math/vyrmath.h"
#include "vyrrender/scene/vyrscene.h"

class vyrRT_api;
class vyrRT_session;
struct vyrRT_opt;

// The block of the shared options the importer reads after a file import
// (flag 34) and resets before one (flag 35).
struct vyrRT_import_block {
    uint8_t switches[9] = {0, 1, 1, 0, 0, 0, 0, 0, 0};
    int32_t mode = 1;
    const char *text = nullptr;
    int32_t first = -1;
    int32_t second = -1;
    int32_t count = 0;
    float values[3] = {-1.0f, -1.0f, -1.0f};
    float fps = 30.0f;
};

// What the settings keep in the API object.
struct vyrRT_settings_state {
    // Flag 10's answer, overwritten by the next read.
    vyrMatrix environment_transform;
    // Flags 9 and 54: copies of texts the render thread replaces.
    std::string environment_image;
    std::string scene_set;
    // Flag 49's answer: the layer names as C strings.
    std::vector<const char *> layer_names;
    vyrRT_import_block import_block;
    // The scene option bytes behind flags 58 and 62.
    uint8_t option_switch = 0;
    uint8_t option_byte = 0;
};

struct vyrRT_settings_context {
    vyrRT_api &api;
    vyrRT_session &session;
    vyrRT_opt &opt;
    vyrScene *scene;
    vyrScene_options &so;
    vyrRay *ray;
    vyrRT_settings_state &state;
};

// False for a flag that is not a read (write) flag, and where a flag says
// so; the unknown flag is logged.
bool vyrRT_settings_read(vyrRT_settings_context &context, int32_t flag, vyrRT_settings &settings);
bool vyrRT_settings_write(vyrRT_settings_context &context, int32_t flag, const vyrRT_settings &settings);

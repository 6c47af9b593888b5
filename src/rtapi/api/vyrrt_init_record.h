// The start-up record the engine host fills and hands to vyrRT_api::init.
#pragma once

#include <cstdint>

struct vyrRT_init_record {
    // Replaced by the path given to scene_load.
    const char *scene_file = nullptr;
    // Its folder becomes the home directory; null means ".".
    const char *executable_path = nullptr;
    // Null: the home directory.
    const char *data_folder = nullptr;
    const char *further_folder = nullptr;
    uint8_t reserved[8] = {};
    // Stored in the scene options when above 0.
    int32_t scene_value = 0;
    int32_t major_version = 0;
    int16_t verbosity = 0;
    uint8_t unused0[2] = {};
    // No render thread: render_begin renders one still on the caller.
    uint8_t batch_mode = 0;
    // Also hand the base name to the first base-name operation.
    uint8_t extra_base_name = 0;
    uint8_t unused1 = 0;
    uint8_t material_api_instance = 0;
    uint8_t unused2 = 0;
    // Skips the environment-lighting check of the renderer installation.
    uint8_t flag = 0;
    uint8_t hierarchy_check = 0;
    uint8_t unused3 = 0;
    // Print every handled render event.
    uint8_t event_trace = 0;
    uint8_t unused4[3] = {};
};

static_assert(sizeof(vyrRT_init_record) == 64, "the engine host hands a 64-byte record");

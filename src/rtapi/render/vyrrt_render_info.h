// Geometry and channel layout of an image render with the current options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct vyrRT_render_info {
    int32_t width = 0, height = 0;
    int32_t region_sx = 0, region_sy = 0;
    int32_t region_ex = 0, region_ey = 0;
    int32_t channels = 0;
    int32_t first_frame = 0, last_frame = 0;
    bool realtime_engine_mode = false;
    bool focused_caustics = false;
    bool motion_blur = false;
    bool animation = false;
    std::vector<std::string> output_files;
};

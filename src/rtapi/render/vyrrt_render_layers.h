// Extra buffers of an image render: which are enabled, their channel ranges
// and counts, the raw channel format, the image file types, and the files
// written next to the main image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtapi/api/vyrrt_render_options.h"

struct vyrRT_extra_buffer {
    bool vyrRT_render_options::*enabled;
    int channels;
    const char *layer;
    int kind;
    // Parameter of the pixel-buffer shader.
    const char *parameter;
    const char *exr_suffix;
    const char *xyz_suffix;
};

// The buffers in the order every walk takes them.
const std::vector<vyrRT_extra_buffer> &vyrRT_extra_buffers();

struct vyrRT_render_layer {
    std::string name;
    bool active = false;
};

// Image file types by index; false for an unknown one. Any out-pointer may be null.
bool vyr_image_format_info(int32_t type, bool alpha, const char **format_name, const char **colour_format,
                           const char **extension);

bool vyrRT_extra_buffers_enabled(const vyrRT_render_options &options);
// "f<first>-<last>".
std::string vyrRT_channel_range(int first, int last);
bool vyrRT_main_alpha(const vyrRT_render_options &options);

// Render layers by index: named from `names` (at most 120 characters) or
// "layer<i>"; active when the library says so and the selection allows.
std::vector<vyrRT_render_layer> vyrRT_render_layers(const std::vector<std::string> &names,
                                                    const std::vector<bool> &library_active,
                                                    const std::vector<uint32_t> &selection);

// The pixel-buffer shader's parameters (name, channel range) in order; a
// flag has an empty value; render layers give one "render_layers" entry each.
struct vyrRT_buffer_parameter {
    std::string name;
    std::string value;
};
std::vector<vyrRT_buffer_parameter> vyrRT_buffer_parameters(const vyrRT_render_options &options,
                                                            const std::vector<vyrRT_render_layer> &layers);

// One file beside the main image.
struct vyrRT_output_file {
    std::string path;
    std::string format;
    std::string channel_range;
    int first_channel = 0;
    int channels = 0;
    // Index into vyrRT_extra_buffers(), or -1 for a render layer.
    int buffer = -1;
    int alpha = 0;
};
// `output_path`: the main image's path; its last extension is replaced.
std::vector<vyrRT_output_file> vyrRT_output_files(const vyrRT_render_options &options, const std::string &output_path,
                                                  const std::vector<vyrRT_render_layer> &layers);

// The label of a frame for messages (see vyr_frame_label in the library).
std::string vyrRT_frame_label(const std::string &path, const vyrRT_render_options &options, int frame,
                              int last_frame);

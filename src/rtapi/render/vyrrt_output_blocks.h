// Outputs that a caller feeds with image blocks itself: the tone-map
// driver, the display, the main image file, the raw buffer, the image
// effects and the extra buffer files,
// installed from a render options record.
#pragma once

#include <string>
#include <vector>

#include "rtapi/api/vyrrt_render_options.h"
#include "vyrrender/images/vyroutput.h"

struct vyrRT_opt;

// One value the image effects ("vyr_bloom") take from the shared options,
// in the order a scene file lists them: a number or a colour.
struct vyrRT_effect_value {
    const char *key;
    float vyrRT_opt::*number;
    vyrColor vyrRT_opt::*colour;
};
const std::vector<vyrRT_effect_value> &vyrRT_effect_values();

class vyrRT_output_blocks {
public:
    // Installs the outputs for `output_path` and opens them; false when the
    // image size cannot be rendered.
    bool begin(const vyrRT_render_options &options, const vyrRT_opt *shared, const std::string &output_path);
    bool is_open() const { return m_set.is_open(); }
    // The scene the outputs render, for the drivers that style it; set
    // before begin.
    void scene_set(vyrScene *scene) { m_set.scene_set(scene); }
    // Floats per pixel the blocks carry.
    int floats_per_pixel() const { return m_floats; }
    void block(const vyrOutput_block &block) { vyr_output_block(m_set, block); }
    // Whether an output writes a file (not only a display or a buffer).
    bool writes_files() const { return m_set.writes_files(); }
    // Saves and closes; the files written. `all_saved` as
    // vyr_output_save_images gives it.
    std::vector<std::string> end(bool *all_saved = nullptr);
    // Closes without saving (a stopped render).
    void close() { vyr_output_exit(m_set); }

private:
    void output_layers_register(const vyrRT_render_options &options, const std::string &path);
    void output_drivers_install(const vyrRT_render_options &options, const vyrRT_opt *shared, const std::string &path);
    void install_raw(const vyrRT_render_options &options);
    void install_tonemap(const vyrRT_render_options &options, const std::string &path);
    void install_main(const vyrRT_render_options &options, const std::string &path);
    bool install_effects(const vyrRT_opt *shared, const std::string &path);
    void output_files_setup(const vyrRT_render_options &options, const std::string &path, bool main_written);

    vyrOutput_set m_set;
    int m_main_channels = 3;
    int m_floats = 3;
    int m_extra = 0;
};

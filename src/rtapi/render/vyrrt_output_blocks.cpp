/*
 * Turns a render options record into an open set of outputs that share one pixel layout: the main
 * colour first, the extra buffer channels behind it. The layout is fixed before any output is
 * added, because the layer table, the drivers and the main file's channel list are worked out from
 * it. The caller then feeds blocks of that many floats per pixel, and saving comes last. The image
 * effects and the plain image writer target the same path, so the outcome of installing the first
 * decides whether the second is added.
 */
#include "rtapi/render/vyrrt_output_blocks.h"

#include <algorithm>

#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/render/vyrrt_render_layers.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr int32_t kRenderLayerKind = 10;

// Paths are kept in the scene file's backslash form; files use the host's.
std::string hostPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// Each entry sets exactly one of the two member pointers. install_effects tests the number and
// otherwise follows the colour, so an entry with both null would dereference a null member
// pointer.
const std::vector<vyrRT_effect_value> &vyrRT_effect_values()
{
    static const std::vector<vyrRT_effect_value> kValues = {
        {"radius", &vyrRT_opt::bloom_radius, nullptr},
        {"intensity", &vyrRT_opt::bloom_intensity, nullptr},
        {"vignetting_intensity", &vyrRT_opt::vignetting_intensity, nullptr},
        {"vignetting_color", nullptr, &vyrRT_opt::vignetting_color},
        {"ca_strength", &vyrRT_opt::chromatic_aberration_strength, nullptr},
        {"ca_color", nullptr, &vyrRT_opt::chromatic_aberration_color},
    };
    return kValues;
}

bool vyrRT_output_blocks::begin(const vyrRT_render_options &options, const vyrRT_opt *shared,
                                const std::string &output_path)
{
    // A set still open from an earlier begin is closed here without saving; call end first to keep
    // its images.
    vyr_output_exit(m_set);
    const bool wide_main = vyrRT_main_alpha(options) || options.tonemap_driver;
    // Extras are counted against the width from wide_main, not m_main_channels, so an "rgba"
    // display only shifts them. With a channel count of 5, an rgb main and that display, extra is
    // 5 - 3 = 2, the main takes 4 and a block carries 6 floats per pixel.
    const int extra = vyrRT_session::channel_count(options, {}) - (wide_main ? 4 : 3);
    // The extra layers also start at 4 behind an "rgba" main driver.
    const bool rgba_driver = options.output_driver && options.output_format &&
                             std::string(options.output_format) == "rgba";
    m_main_channels = wide_main || rgba_driver ? 4 : 3;
    m_extra = std::max(extra, 0);
    m_floats = m_main_channels + m_extra;
    const std::string path = hostPath(output_path);
    output_layers_register(options, path);
    output_drivers_install(options, shared, path);
    return m_set.open(options.width, options.height, m_floats);
}

void vyrRT_output_blocks::output_drivers_install(const vyrRT_render_options &options, const vyrRT_opt *shared,
                                                 const std::string &path)
{
    // Raw output stands alone: no display, effect or file joins it. If install_raw refuses the
    // block, begin still goes on to open the set.
    if (options.render_raw) {
        install_raw(options);
        return;
    }
    install_tonemap(options, path);
    const bool effects = install_effects(shared, path);
    install_main(options, path);
    output_files_setup(options, path, effects);
}

// The main colour, then each extra buffer after it: the file outputs name
// their channels by these.
void vyrRT_output_blocks::output_layers_register(const vyrRT_render_options &options, const std::string &path)
{
    const bool alpha = vyrRT_main_alpha(options);
    // With a tonemap driver but no alpha this layer covers floats 0 to 2 while the extras start at
    // 4, so float 3 belongs to no layer.
    vyr_output_layers_add(m_set, vyr_output_layer_make(alpha ? "rgba" : "rgb", 0, alpha ? 4 : 3, alpha ? 2 : 1));
    for (const vyrRT_output_file &file : vyrRT_output_files(options, path, {})) {
        const bool buffer = file.buffer >= 0;
        const vyrRT_extra_buffer *b = buffer ? &vyrRT_extra_buffers()[size_t(file.buffer)] : nullptr;
        // first_channel counts from 1 behind the main colour, hence the - 1: with 4 main channels,
        // a first_channel of 3 lands on float 4 + 3 - 1 = 6.
        vyr_output_layers_add(m_set, vyr_output_layer_make(b ? b->layer : "layer",
                                                           m_main_channels + file.first_channel - 1, file.channels,
                                                           b ? b->kind : kRenderLayerKind));
    }
}

void vyrRT_output_blocks::install_raw(const vyrRT_render_options &options)
{
    const vyrImage_block *raw = options.raw_block;
    if (!raw) {
        vyr_critical("Need to specify render_raw_block with render_raw = true\n");
        return;
    }
    // The buffer is the caller's: it must hold the whole image.
    if (!raw->pixels || raw->width != options.width || raw->height != options.height) {
        vyr_warning("The raw block does not match the image size\n");
        return;
    }
    vyrOutput_params params;
    // Only the address is handed on, without width or height, so the equality test above is what
    // ties the buffer to the image size.
    params.pointers["buffer"] = raw->pixels;
    m_set.add("raw", "vyr_output_raw", vyrRT_session::raw_format(options, {}), params, m_main_channels);
}

void vyrRT_output_blocks::install_tonemap(const vyrRT_render_options &options, const std::string &path)
{
    if (!options.tonemap_driver) {
        vyr_info("No tonemap driver specified\n");
        return;
    }
    vyr_info("Install tonemap driver \"%s\"\n", options.tonemap_driver);
    vyrOutput_params params;
    if (options.output_style_id != 0)
        params.ints["style_id"] = options.output_style_id;
    m_set.add(path, options.tonemap_driver, "rgba", params, m_main_channels);
}

// The display the image is shown on ("qtgui" unless the caller names another).
void vyrRT_output_blocks::install_main(const vyrRT_render_options &options, const std::string &path)
{
    const char *driver = options.output_driver;
    vyrOutput_params params;
    if (options.output_style_id != 0)
        params.ints["style_id"] = options.output_style_id;
    const char *format = options.output_format ? options.output_format : "rgb";
    // A missing or failing display costs only a warning; the file outputs are still set up
    // afterwards.
    if (!driver || !m_set.add(path, driver, format, params, m_main_channels))
        vyr_warning("Cannot initialize output driver \"%s\"\n", driver ? driver : "");
}

bool vyrRT_output_blocks::install_effects(const vyrRT_opt *shared, const std::string &path)
{
    // Chromatic aberration alone does not install the effects. Bloom at 0 with vignetting at 0.5
    // does, and then every value in the table is passed, bloom's included.
    if (!shared || !shared->effects || (shared->bloom_intensity <= 0.0f && shared->vignetting_intensity <= 0.0f))
        return false;
    vyrOutput_params params;
    for (const vyrRT_effect_value &v : vyrRT_effect_values()) {
        if (v.number)
            params.floats[v.key] = shared->*v.number;
        else
            params.colours[v.key] = shared->*v.colour;
    }
    // A failed add returns false, so output_files_setup falls back to writing the plain image.
    return m_set.add(path, "vyr_bloom", "rgb", params, m_main_channels);
}

void vyrRT_output_blocks::output_files_setup(const vyrRT_render_options &options, const std::string &path,
                                             bool main_written)
{
    const char *format = nullptr;
    const char *colour = nullptr;
    // When this lookup fails, the extra buffer files are dropped along with the main image.
    if (!vyr_image_format_info(options.output_type, options.output_alpha, &format, &colour, nullptr))
        return;
    // The effects write the main image themselves; a second writer would
    // replace their result with the plain one.
    if (!main_written) {
        vyrOutput_params params;
        const int32_t type = options.layer_output_type;
        params.ints["alpha"] = type == 6 || type == 7 || type == 8 ? options.layer_alpha : 0;
        // An EXR main image carries the extra buffers as layers too.
        std::string channels = colour;
        if (std::string(format) == "exr" && m_extra > 0)
            channels += vyrRT_channel_range(1, m_extra);
        m_set.add(path, format, channels, params, m_main_channels);
    }
    for (const vyrRT_output_file &file : vyrRT_output_files(options, path, {})) {
        // Only this file is skipped. Its layer stays registered and its channels keep their place
        // in the block, so the offsets of later files hold.
        if (file.format == "none") {
            vyr_warning("Cannot write %s: the xyz buffer format is not available\n", file.path.c_str());
            continue;
        }
        m_set.add(file.path, file.format, file.channel_range, {}, m_main_channels);
    }
}

std::vector<std::string> vyrRT_output_blocks::end(bool *all_saved)
{
    // Saving has to come before the exit, which closes the set without writing anything.
    std::vector<std::string> files = vyr_output_save_images(m_set, all_saved);
    vyr_output_exit(m_set);
    return files;
}

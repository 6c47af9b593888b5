/*
 * Chooses the output drivers for one render, opens them together and collects the files they
 * wrote. The begin call first works out how many floats a pixel has, then adds either the raw
 * driver alone or the tonemap, effects, display and file drivers in that order, and opens the set
 * last. The channel counts must be known before anything is installed, since each driver is added
 * with the number of main channels. The end call saves the images and closes the set, so each
 * begin should be paired with one.
 */
#include "rtapi/vyrrt_output_blocks.h"

#include <algorithm>

#include "rtapi/vyrrt_opt.h"
#include "rtapi/vyrrt_render_layers.h"
#include "vyrrender/vyrimagesampler.h"
#include "vyrrender/vyrrender.h"

namespace {

// Paths are kept in the scene file's backslash form; files use the host's.
std::string hostPath(std::string path)
{
    // For example, out\a.png becomes out/a.png. The argument is a copy, so the caller's string
    // keeps its backslashes.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

bool vyrRT_output_blocks::begin(const vyrRT_render_options &options, const vyrRT_opt *shared,
                                const std::string &output_path)
{
    // Drivers left from an earlier begin must go first, because the installs below only add to the
    // set.
    m_set.exit();
    const bool wide_main = vyrRT_main_alpha(options) || options.tonemap_driver;
    // The count includes the main image, so its 4 or 3 channels come off to leave the extra
    // layers. With a count of 10 and a wide main, extra is 6.
    const int extra = vyrRT_channel_count(options, {}) - (wide_main ? 4 : 3);
    // The extra layers also start at 4 behind an "rgba" main driver.
    const bool rgba_driver = options.output_driver && options.output_format &&
                             std::string(options.output_format) == "rgba";
    // An "rgba" driver without a wide main gets a fourth channel that the count lacks: a count of
    // 9 gives extra 6, then 4 main channels and 10 floats.
    m_main_channels = wide_main || rgba_driver ? 4 : 3;
    m_floats = m_main_channels + extra;
    if (options.render_raw) {
        install_raw(options);
    } else {
        install_tonemap(options, output_path);
        // Remembers whether the effects driver went in, since install_files must then leave the
        // main image to it.
        const bool effects = install_effects(shared, hostPath(output_path));
        install_main(options, output_path);
        install_files(options, hostPath(output_path), effects);
    }
    // Only opening decides the result. A driver that could not be installed has given a warning at
    // most and does not make begin fail.
    return m_set.open(options.width, options.height, m_floats);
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
    // The driver gets the caller's own pixel pointer and not a copy, so the buffer must stay alive
    // until end().
    vyrOutput_params params;
    params.pointers["buffer"] = raw->pixels;
    m_set.add("raw", "vyr_output_raw", vyrRT_raw_format(options, {}), params, m_main_channels);
}

void vyrRT_output_blocks::install_tonemap(const vyrRT_render_options &options, const std::string &path)
{
    if (!options.tonemap_driver) {
        vyr_info("No tonemap driver specified\n");
        return;
    }
    vyr_info("Install tonemap driver \"%s\"\n", options.tonemap_driver);
    vyrOutput_params params;
    // With style 0 the parameter is left out altogether, so the driver sees no style_id rather
    // than a zero.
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
    // The null test comes first so that add is not called without a driver, and the message prints
    // an empty name instead of a null.
    if (!driver || !m_set.add(path, driver, format, params, m_main_channels))
        vyr_warning("Cannot initialize output driver \"%s\"\n", driver ? driver : "");
}

bool vyrRT_output_blocks::install_effects(const vyrRT_opt *shared, const std::string &path)
{
    // Bloom or vignetting has to be above zero. Chromatic aberration alone does not bring the
    // driver in, though its strength is passed along when one of the others does.
    if (!shared || !shared->effects || (shared->bloom_intensity <= 0.0f && shared->vignetting_intensity <= 0.0f))
        return false;
    vyrOutput_params params;
    params.floats = {{"radius", shared->bloom_radius},
                     {"intensity", shared->bloom_intensity},
                     {"vignetting_intensity", shared->vignetting_intensity},
                     {"ca_strength", shared->chromatic_aberration_strength}};
    params.colours = {{"vignetting_color", shared->vignetting_color}, {"ca_color", shared->chromatic_aberration_color}};
    // If the driver cannot be added, the false makes install_files write the plain image instead.
    return m_set.add(path, "vyr_bloom", "rgb", params, m_main_channels);
}

void vyrRT_output_blocks::install_files(const vyrRT_render_options &options, const std::string &path,
                                        bool main_written)
{
    const char *format = nullptr;
    const char *colour = nullptr;
    // An output type without a known format ends it here, so the layer files are not written
    // either.
    if (!vyr_image_format_info(options.output_type, options.output_alpha, &format, &colour, nullptr))
        return;
    // The effects write the main image themselves; a second writer would
    // replace their result with the plain one.
    if (!main_written) {
        vyrOutput_params params;
        const int32_t type = options.layer_output_type;
        // Only layer types 6, 7 and 8 pass layer_alpha on; with type 2, say, alpha is 0 whatever
        // the option holds.
        params.ints["alpha"] = type == 6 || type == 7 || type == 8 ? options.layer_alpha : 0;
        m_set.add(path, format, colour, params, m_main_channels);
    }
    // Layer files are added even when the effects driver writes the main image.
    for (const vyrRT_output_file &file : vyrRT_output_files(options, path, {})) {
        if (file.format == "none") {
            vyr_warning("Cannot write %s: the xyz buffer format is not available\n", file.path.c_str());
            continue;
        }
        m_set.add(file.path, file.format, file.channel_range, {}, m_main_channels);
    }
}

std::vector<std::string> vyrRT_output_blocks::end()
{
    // The images must be saved before exit() closes the set.
    std::vector<std::string> files = m_set.save_images();
    m_set.exit();
    return files;
}

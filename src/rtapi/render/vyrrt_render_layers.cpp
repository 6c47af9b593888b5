/*
 * Numbers the channels of the enabled extra buffers and active render layers, and derives the
 * channel count, raw format, shader parameters and output files from that numbering. All of these
 * go through walkBuffers, so they agree on the ranges as long as they are given the same options
 * and layers. Buffers come first in table order, then the layers in index order.
 */
#include "rtapi/render/vyrrt_render_layers.h"

#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/scenefile/vyrsceneapi.h"

#include "vyrrender/images/vyrframelabel.h"

namespace {

using O = vyrRT_render_options;

// Searched by type, not by position: there is no entry for type 4, so an array index would pick
// the wrong row from there on.
constexpr struct {
    int32_t type;
    const char *format;
    const char *extension;
} kImageFormats[] = {
    {0, "jpeg", "jpg"}, {1, "tiff8", "tif"}, {2, "exr", "exr"},  {3, "tiff", "tif"},
    {5, "png", "png"},  {6, "psd8", "psd8"}, {7, "psd", "psd"}, {8, "psd16", "psd16"},
};

constexpr size_t kMaxLayerName = 120;

// The types for which vyrRT_output_files gives render layers and the buffers other than depth an
// ".xyz" path with format "none".
bool psdType(int32_t type) { return type == 6 || type == 7 || type == 8; }

// Channels of the enabled buffers walked in order, numbered from 1.
template <typename Visit>
void walkBuffers(const vyrRT_render_options &options, const std::vector<vyrRT_render_layer> &layers, Visit visit)
{
    // With depth, normals and one active layer, the visits are depth from channel 1, normals from
    // 2 (three channels) and the layer from 5 (four channels).
    if (!vyrRT_extra_buffers_enabled(options))
        return;
    int next = 1;
    const auto &buffers = vyrRT_extra_buffers();
    for (size_t i = 0; i < buffers.size(); ++i) {
        // A disabled buffer takes no numbers, so the ones after it close up.
        if (!(options.*buffers[i].enabled))
            continue;
        visit(int(i), buffers[i].layer, next, buffers[i].channels);
        next += buffers[i].channels;
    }
    if (!options.render_render_layers)
        return;
    for (const vyrRT_render_layer &layer : layers) {
        // Inactive layers are not visited at all; a visitor that needs a layer's position has to
        // restore it itself, as vyrRT_buffer_parameters does.
        if (!layer.active)
            continue;
        visit(-1, layer.name.c_str(), next, 4);
        next += 4;
    }
}

} // namespace

const std::vector<vyrRT_extra_buffer> &vyrRT_extra_buffers()
{
    // The row order fixes the channel numbers, so moving a row shifts the ranges of its
    // neighbours. A row's index is also what walkBuffers hands to its visitors and what
    // vyrRT_output_file::buffer holds.
    static const std::vector<vyrRT_extra_buffer> kBuffers = {
        {&O::render_depth, 1, "depth", 3, "depth_buffer", "_depth.exr", "_depth.xyz"},
        {&O::render_normals, 3, "normals", 4, "normal_buffer", "_normals.exr", "_normals.xyz"},
        {&O::diffuse_pass, 3, "diffuse", 6, "diffuse_buffer", "_diffuse.exr", "_diffuse.xyz"},
        {&O::lighting_pass, 3, "lighting", 7, "direct_lighting_buffer", "_lighting.exr", "_lighting.xyz"},
        {&O::gi_pass, 3, "gi", 8, "indirect_lighting_buffer", "_gi.exr", "_gi.xyz"},
        {&O::caustics_pass, 3, "caustics", 14, "caustics_buffer", "_caustics.exr", "_caustics.xyz"},
        {&O::reflection_pass, 3, "reflection", 11, "reflection_buffer", "_reflection.exr", "_reflection.xyz"},
        {&O::refraction_pass, 3, "refraction", 12, "refraction_buffer", "_refraction.exr", "_refraction.xyz"},
        {&O::shadow_pass, 3, "shadow", 13, "shadow_buffer", "_shadow.exr", "_shadow.xyz"},
        {&O::ao_pass, 3, "ao", 9, "occlusion_buffer", "_ao.exr", "_ao.xyz"},
        {&O::label_pass, 4, "label", 15, "label_buffer", "_label.exr", "_label.xyz"},
        {&O::render_clown, 3, "clown", 5, "clown_material", "_clown.png", "_clown.xyz"},
        {&O::render_clown_object, 3, "clown_object", 16, "clown_object", "_clown_object.png", "_clown_object.xyz"},
    };
    return kBuffers;
}

bool vyr_image_format_info(int32_t type, bool alpha, const char **format_name, const char **colour_format,
                           const char **extension)
{
    for (const auto &format : kImageFormats) {
        if (format.type != type)
            continue;
        if (format_name)
            *format_name = format.format;
        // JPEG, type 0, has no alpha channel, so it stays "rgb" even when alpha is asked for.
        if (colour_format)
            *colour_format = alpha && type != 0 ? "rgba" : "rgb";
        if (extension)
            *extension = format.extension;
        return true;
    }
    return false;
}

bool vyrRT_extra_buffers_enabled(const vyrRT_render_options &options)
{
    // True even when no layer is active; the walk then simply visits nothing for the layers.
    if (options.render_render_layers)
        return true;
    for (const vyrRT_extra_buffer &buffer : vyrRT_extra_buffers())
        if (options.*buffer.enabled)
            return true;
    return false;
}

std::string vyrRT_channel_range(int first, int last)
{
    return "f" + std::to_string(first) + "-" + std::to_string(last);
}

bool vyrRT_main_alpha(const vyrRT_render_options &options) { return options.output_alpha && options.output_type != 0; }

int vyrRT_session::channel_count(const vyrRT_render_options &options, const std::vector<vyrRT_render_layer> &layers)
{
    // The condition covers both tests before the choice: either main alpha or the tonemap driver
    // gives four channels. A PNG with alpha plus depth and normals makes 4 + 1 + 3 = 8.
    int count = vyrRT_main_alpha(options) || options.tonemap_driver ? 4 : 3;
    walkBuffers(options, layers, [&](int, const char *, int, int channels) { count += channels; });
    return count;
}

std::string vyrRT_session::raw_format(const vyrRT_render_options &options,
                                      const std::vector<vyrRT_render_layer> &layers)
{
    // Uses the same condition as channel_count, so string and count match. The extra channels are
    // numbered from 1 again, not after the main ones: alpha with depth and normals gives
    // "rgbaf1-4".
    std::string format = vyrRT_main_alpha(options) || options.tonemap_driver ? "rgba" : "rgb";
    int extra = 0;
    walkBuffers(options, layers, [&](int, const char *, int, int channels) { extra += channels; });
    // Without extra channels the range would come out as "f1-0".
    if (extra > 0)
        format += vyrRT_channel_range(1, extra);
    return format;
}

std::vector<vyrRT_render_layer> vyrRT_render_layers(const std::vector<std::string> &names,
                                                    const std::vector<bool> &library_active,
                                                    const std::vector<uint32_t> &selection)
{
    // The library's flags set the number of layers; surplus names are ignored and missing ones are
    // replaced below.
    std::vector<vyrRT_render_layer> layers(library_active.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        layers[i].name = i < names.size() && !names[i].empty() ? names[i].substr(0, kMaxLayerName)
                                                               : "layer" + std::to_string(i);
        // One bit per layer, 32 to a word: layer 37 is bit 5 of word 1. Layers beyond the last
        // word count as selected, so an empty selection allows them all.
        const bool selected = i / 32 >= selection.size() || (selection[i / 32] >> (i % 32)) & 1u;
        layers[i].active = library_active[i] && selected;
    }
    return layers;
}

std::vector<vyrRT_buffer_parameter> vyrRT_buffer_parameters(const vyrRT_render_options &options,
                                                            const std::vector<vyrRT_render_layer> &layers)
{
    std::vector<vyrRT_buffer_parameter> parameters;
    std::vector<std::string> layerRanges;
    walkBuffers(options, layers, [&](int buffer, const char *, int first, int channels) {
        // The last channel is inclusive, hence the -1: three channels from 2 give "f2-4".
        const std::string range = vyrRT_channel_range(first, first + channels - 1);
        // Only active layers arrive here, so their ranges are set aside and matched to the full
        // layer list after the walk.
        if (buffer < 0) {
            layerRanges.push_back(range);
            return;
        }
        const vyrRT_extra_buffer &b = vyrRT_extra_buffers()[size_t(buffer)];
        parameters.push_back({b.parameter, range});
        // Comparing the member pointer identifies the table row; the flag then directly follows
        // the range of its own buffer.
        if (b.enabled == &O::render_normals && options.render_normals_camera_space)
            parameters.push_back({"normal_camera_space", ""});
        if (b.enabled == &O::render_clown && options.render_clown_labels)
            parameters.push_back({"clown_labels", ""});
    });
    if (options.render_render_layers && !layers.empty()) {
        // Inactive layers get an empty range to keep each entry at its layer's index. Only active
        // ones advance the counter, in the same order as the walk: active, inactive, active gives
        // "f1-4", "", "f5-8" when no buffer is enabled.
        size_t next = 0;
        for (const vyrRT_render_layer &layer : layers)
            parameters.push_back({"render_layers", layer.active ? layerRanges[next++] : std::string()});
    }
    return parameters;
}

std::vector<vyrRT_output_file> vyrRT_output_files(const vyrRT_render_options &options, const std::string &output_path,
                                                  const std::vector<vyrRT_render_layer> &layers)
{
    std::vector<vyrRT_output_file> files;
    // "out/a.png" becomes "out/a"; a path without a dot is kept whole, since the search then
    // returns npos.
    const std::string base = output_path.substr(0, output_path.find_last_of('.'));
    const int32_t type = options.layer_output_type;
    walkBuffers(options, layers, [&](int buffer, const char *name, int first, int channels) {
        vyrRT_output_file file;
        file.buffer = buffer;
        file.first_channel = first;
        file.channels = channels;
        file.channel_range = vyrRT_channel_range(first, first + channels - 1);
        if (buffer >= 0) {
            const vyrRT_extra_buffer &b = vyrRT_extra_buffers()[size_t(buffer)];
            const bool depth = b.enabled == &O::render_depth;
            // Depth takes the ".xyz" suffix for type 7 alone, the other buffers for 6, 7 and 8.
            // With type 8, depth therefore goes to "_depth.exr" while normals go to
            // "_normals.xyz".
            const bool xyz = depth ? type == 7 : psdType(type);
            const bool clown = b.enabled == &O::render_clown || b.enabled == &O::render_clown_object;
            file.path = base + (xyz ? b.xyz_suffix : b.exr_suffix);
            file.format = xyz ? "none" : clown ? "png" : "exr";
        } else if (psdType(type)) {
            file.path = base + "_" + name + ".xyz";
            file.format = "none";
        } else {
            const char *format = nullptr, *extension = nullptr;
            // An unknown type leaves the layer without a file, but its channels stay counted, so
            // later ranges do not move.
            if (!vyr_image_format_info(type, true, &format, nullptr, &extension))
                return;
            file.path = base + "_" + name + "." + extension;
            file.format = format;
            // Negative values become 0; files of the extra buffers keep the default 0.
            file.alpha = options.layer_alpha > 0 ? options.layer_alpha : 0;
        }
        files.push_back(file);
    });
    return files;
}

std::string vyrRT_frame_label(const std::string &path, const vyrRT_render_options &options, int frame,
                              int last_frame)
{
    vyrFrame_label_kind kind;
    kind.animation = options.animation_rendering;
    kind.vr = options.vr_frames;
    kind.job = options.background_process || options.add_to_queue;
    return vyr_frame_label(path, kind, frame, last_frame);
}

uint32_t vyrRT_session::render_layers_setup(vyrScene_api *writer, const vyrRT_render_options &options)
{
    // Returns 0 without beginning a shader when there is nothing to declare; otherwise the id of
    // the "pixel_buffer" shader is returned.
    const std::vector<vyrRT_buffer_parameter> parameters = vyrRT_buffer_parameters(options, {});
    if (parameters.empty())
        return 0;
    const uint32_t id = writer->shader_begin("pixel_buffer");
    std::vector<const char *> layers;
    for (const vyrRT_buffer_parameter &p : parameters) {
        if (p.name == "render_layers")
            layers.push_back(p.value.c_str());
        else if (p.value.empty())
            writer->param_bool(p.name.c_str(), true);
        else
            writer->param_text(p.name.c_str(), p.value.c_str());
    }
    if (!layers.empty()) {
        writer->list_begin("render_layers");
        for (const char *range : layers)
            writer->list_item(VYR_TYPE_STRING, range);
        writer->list_end();
    }
    writer->shader_end();
    return id;
}

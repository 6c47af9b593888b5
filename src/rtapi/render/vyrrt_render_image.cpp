/*
 * Renders a still or an animation to image files while a live view shares the scene. render_still
 * either hands over to render_animation, which steps the time and output path frame by frame, or
 * goes straight to render_frame_image. That method opens the outputs, installs the chosen
 * renderer, has a FrameRender trace the colour and extra buffers and deliver them in blocks, then
 * restores size, module, sampler and path. The abort flag is shared with the rest of the program:
 * it is read between frames and passes, and cleared around each frame.
 */
#include "rtapi/render/vyrrt_render_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include <sys/stat.h>

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/render/vyrrt_output_blocks.h"
#include "rtapi/render/vyrrt_render_layers.h"
#include "rtapi/scene/vyrrt_scene_write.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/images/vyrframelabel.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyroutput.h"
#include "vyrrender/images/vyroutput_display.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/render/vyrrtrtsampler.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Passes are bounded so that a wild sample count cannot hold the scene for hours.
constexpr int kMaxPasses = 4096;
// Upper limit for the ray_bounces option; negative values are raised to 0.
constexpr int kMaxTraceDepth = 64;
// The display's input (the user closing it) is waited for this long at most.
constexpr int kInputPolls = 600;
// Together with kInputPolls this makes 600 * 100 ms, about a minute.
constexpr uint32_t kInputPollMs = 100;

// Renderer names by the shared options' "render_engine" for a progressive render.
constexpr struct {
    // Several engines may share a renderer, as 1 and 2 do. An engine without a row falls back to
    // the product renderer in renderer_name.
    int32_t engine;
    const char *name;
} kProgressiveRenderers[] = {{0, "offline_product_v1"}, {1, "rtrt_realtime_render"}, {2, "rtrt_realtime_render"},
                             {3, "offline_gpupt"}};

// Colours that tell neighbouring ids apart.
void idColour(const void *id, float *out)
{
    // Black is reserved for "no id", which is also the value the buffers are filled with for
    // pixels that hit nothing.
    if (!id) {
        out[0] = out[1] = out[2] = 0.f;
        return;
    }
    // Addresses of neighbouring objects differ in few bits, so the multiplication spreads the
    // difference upwards. The loop shifts by 8 each turn and takes bits 16-23, 24-31 and 32-39 as
    // the three channels. The colours follow from addresses, so they can change from one run to
    // the next.
    size_t h = std::hash<const void *>()(id) * size_t(0x9E3779B97F4A7C15ull);
    for (int c = 0; c < 3; ++c, h >>= 8)
        out[c] = float((h >> 16) & 0xff) / 255.f;
}

// The folder of an image path is there; an empty path (an unsafe name)
// has none.
bool output_folder_exists(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // A path without a slash refers to the current folder, so only its not being empty is tested.
    if (slash == std::string::npos)
        return !path.empty();
    struct stat st {};
    // For a file directly under the root, such as "/a.png", the part before the slash is empty, so
    // "/" is checked instead.
    return ::stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The update follows the new time at once, so that the scene is evaluated for that moment before
// it is traced.
void set_time(vyrScene *scene, float time)
{
    if (vyrScene_options *so = vyr_scene_options(scene))
        so->current_time = time;
    vyr_render_update(scene);
}

// What one frame render needs besides its options: the session, the scene
// and the caller's primary ray, and the steps the frame goes through.
class FrameRender {
public:
    // Keeps references and plain pointers without owning them, so an instance must not outlive the
    // call that creates it.
    FrameRender(vyrRT_session &session, vyrScene *scene, vyrRay *ray) : m_session(session), m_scene(scene), m_ray(ray) {}

    const char *renderer_name(const vyrRT_render_options &options) const;
    bool trace(const vyrRT_render_options &options, vyr::pt::FloatFrame &frame, vyrImage_data &buffers);
    // Output drivers with completed results: saves them and appends the
    // files to `output_files`.
    bool deliver(vyrRT_output_blocks &outputs, const vyrRT_render_options &options, const vyr::pt::FloatFrame &frame,
                 const vyrImage_data &buffers, std::vector<std::string> &output_files);

private:
    void trace_buffers(const vyrRT_render_options &options, vyrImage_data &buffers);

    vyrRT_session &m_session;
    vyrScene *m_scene;
    vyrRay *m_ray;
};

} // namespace

// Rejects separators of either kind and the two dot names, so that a joined path stays directly
// inside its folder.
bool vyrRT_output_name_safe(const std::string &name)
{
    return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// A refused name gives an empty path, which output_folder_exists later reports as having no
// folder.
std::string vyrRT_output_path(const std::string &folder, const std::string &name)
{
    if (!vyrRT_output_name_safe(name))
        return {};
    return folder + "/" + name;
}

// From a minute on, the time is split: 125.5 seconds is logged as 2 min 5.50 secs.
void vyrRT_render_time_log(const std::string &label, double seconds)
{
    if (seconds >= 60.0) {
        const int minutes = int(seconds / 60.0);
        vyr_important("%s: %d min %.2f secs\n", label.c_str(), minutes, seconds - minutes * 60.0);
    } else {
        vyr_important("%s: %.2f secs\n", label.c_str(), seconds);
    }
}

// Clears the file list once here; the frame functions only append, so an animation collects the
// files of its frames.
bool vyrRT_session::render_still(vyrScene *scene, vyrRay *ray, std::vector<std::string> &output_files)
{
    output_files.clear();
    const vyrRT_render_options record = render_options_get();
    if (record.animation_rendering)
        return render_animation(scene, ray, output_files);
    // A set time of exactly 0 means that none was given, and the scene keeps its current time.
    if (record.background_process && record.animation_set_time != 0.f)
        set_time(scene, record.animation_set_time);
    const std::string label = vyrRT_frame_label(current_output_path(), record, -1, -1);
    return render_frame_image(scene, ray, label, !record.no_wait, record.sequence_mode, record.sequence_last,
                              record.sequence_first, output_files);
}

// Renders the frames from first to last inclusive and stops at the first failure or abort. The
// pattern path is read once up front, because the loop overwrites the current path for each frame.
bool vyrRT_session::render_animation(vyrScene *scene, vyrRay *ray, std::vector<std::string> &output_files)
{
    const vyrRT_render_options record = render_options_get();
    const float span = record.animation_end_time - record.animation_begin_time;
    // The range is divided by the number of frames, not by the gaps between them: 0 to 10 with 5
    // frames gives a step of 2 and times 0, 2, 4, 6 and 8, so the end time itself is not rendered.
    // Counts below 2 divide by 1.
    const float step = span / float(record.animation_number_of_frames >= 2 ? record.animation_number_of_frames : 1);
    const std::string pattern_path = current_output_path();
    bool result = true;
    for (int i = record.animation_first_frame; i <= record.animation_last_frame; ++i) {
        set_time(scene, record.animation_begin_time + float(i) * step);
        // Flushed before the flag is read, so that an abort raised by a pending event still
        // counts.
        if (api)
            api->events_flush(true);
        // Has to be tested here, as render_frame_image clears the flag when it starts. An abort
        // during a frame shows up as its false return instead.
        if (scene->abort_flag.load() != 0) {
            result = false;
            break;
        }
        // File numbers start at 1 while frame indices may start at 0, so index 0 is written as
        // number 1.
        const std::string name = vyr_frame_pattern_format(record.animation_filenames, i + 1);
        if (!vyrRT_output_name_safe(name)) {
            vyr_critical("The frame name \"%s\" is not a file name in the render folder\n", name.c_str());
            result = false;
            break;
        }
        // render_frame_image takes its destination from the current path, so it must be set before
        // the call.
        current_output_path_set(vyrRT_output_path(record.render_folder, name));
        const bool last = i == record.animation_last_frame;
        const std::string label = vyrRT_frame_label(pattern_path, record, i, record.animation_last_frame);
        // The wait for the display applies to the last frame only; waiting after each one would
        // hold up the sequence.
        if (!render_frame_image(scene, ray, label, last, true, last, i == record.animation_first_frame, output_files)) {
            result = false;
            break;
        }
        if (record.single_frame)
            break;
    }
    // Also after an abort: the live view goes on at the range start with the pattern path.
    set_time(scene, record.animation_begin_time);
    // Put back so that the next render starts from the pattern and not from the last frame's file
    // name.
    current_output_path_set(pattern_path);
    return result;
}

// The shared render_engine option counts as 0 when the session has no options. Without the
// real-time renderer only zero or non-zero matters; with it, the table decides, and an unlisted
// engine is logged and rendered as product.
const char *FrameRender::renderer_name(const vyrRT_render_options &options) const
{
    const int32_t engine = m_session.options ? m_session.options->render_engine : 0;
    if (!options.use_realtime_renderer)
        return engine != 0 ? "offline_custom" : "rtrt_advanced_render";
    for (const auto &entry : kProgressiveRenderers)
        if (entry.engine == engine)
            return entry.name;
    vyr_critical("Unknown rendering mode (%u) using product\n", unsigned(engine));
    return "offline_product_v1";
}

// The colour image through a sampler of our own, so the real-time sampler
// keeps its state; the scene's illumination module is the named renderer's.
bool FrameRender::trace(const vyrRT_render_options &options, vyr::pt::FloatFrame &frame,
                               vyrImage_data &buffers)
{
    // Out-of-range options are corrected here: a depth of 100 becomes 64, and a negative thread
    // count becomes 0.
    vyr::pt::RenderSettings settings;
    settings.maxDepth = std::clamp(options.ray_bounces, 0, kMaxTraceDepth);
    settings.threads = std::max(options.render_threads, 0);
    vyrProgressive_sampler sampler(settings);
    sampler.init(m_scene);
    sampler.set_resolution(options.width, options.height);
    if (!sampler.begin(m_scene))
        return false;
    // At least one pass is made even for a count of 0, and 10000 is cut to 4096.
    const int passes = std::clamp(options.use_realtime_renderer ? options.max_samples : options.samples, 1, kMaxPasses);
    bool completed = true;
    // The flag is read before each pass, so an abort takes effect after the pass in progress. A
    // pass that reports failure ends the loop as well.
    for (int pass = 1; pass <= passes && completed; ++pass)
        completed = m_scene->abort_flag.load() == 0 && sampler.render_frame(m_scene, pass);
    // The frame must have exactly the requested size, because the extra buffers are laid out by
    // the options while deliver uses the frame's width to index both.
    const bool framed = sampler.frame_take(frame) && frame.width == options.width && frame.height == options.height;
    if (completed && framed)
        trace_buffers(options, buffers);
    sampler.end();
    return completed && framed;
}

// Depth, normals and the id colours from one primary ray per pixel centre;
// the lighting passes are left black (the tracer does not separate them).
void FrameRender::trace_buffers(const vyrRT_render_options &options, vyrImage_data &buffers)
{
    // The main image takes 4 channels with alpha or a tonemap driver and 3 otherwise; the rest are
    // extra. A total of 7 with alpha leaves 3.
    const int extra = vyrRT_session::channel_count(options, {}) - (vyrRT_main_alpha(options) || options.tonemap_driver ? 4 : 3);
    // Returning here leaves the buffers empty, and deliver then hands over the main colour alone.
    if (extra <= 0 || !m_ray)
        return;
    buffers.width = options.width;
    buffers.height = options.height;
    buffers.channels = extra;
    // The zero fill is what pixels without a hit, and passes with no branch below, keep as their
    // value.
    buffers.pixels.assign(size_t(extra) * options.width * options.height, 0.f);
    // Only the buffer index and first channel of each entry are used here, so the path given does
    // not matter.
    const std::vector<vyrRT_output_file> files = vyrRT_output_files(options, "image", {});
    for (int y = 0; y < options.height; ++y) {
        for (int x = 0; x < options.width; ++x) {
            m_ray->scene = m_scene;
            const bool hit = m_ray->intersect_primary(x, y, 0.5, 0.5);
            float *p = &buffers.pixels[(size_t(y) * options.width + x) * extra];
            for (const vyrRT_output_file &file : files) {
                // A negative index marks a file that is not backed by an extra buffer, so there is
                // nothing to fill in for it.
                if (!hit || file.buffer < 0)
                    continue;
                // first_channel counts from 1, so channel 1 is the first float of this pixel.
                float *out = p + file.first_channel - 1;
                const auto &buffer = vyrRT_extra_buffers()[size_t(file.buffer)];
                // A buffer is recognised by the option that enables it, compared as a pointer to
                // member. A new kind of buffer needs its own branch here, or it stays black.
                if (buffer.enabled == &vyrRT_render_options::render_depth)
                    out[0] = float(m_ray->dist);
                else if (buffer.enabled == &vyrRT_render_options::render_normals) {
                    out[0] = float(m_ray->hit_normal.x);
                    out[1] = float(m_ray->hit_normal.y);
                    out[2] = float(m_ray->hit_normal.z);
                } else if (buffer.enabled == &vyrRT_render_options::render_clown)
                    idColour(m_ray->hit_material, out);
                else if (buffer.enabled == &vyrRT_render_options::render_clown_object)
                    idColour(m_ray->hit_object, out);
            }
        }
    }
}

// Block by block, as a block renderer hands them over: the main colour
// floats the outputs take, then the extra buffers.
bool FrameRender::deliver(vyrRT_output_blocks &outputs, const vyrRT_render_options &options,
                          const vyr::pt::FloatFrame &frame, const vyrImage_data &buffers,
                          std::vector<std::string> &output_files)
{
    // What remains after the extras goes to the main colour, at most 4 floats. With 7 floats and 3
    // extras the main part is RGBA; with 6 it is RGB and the frame's alpha is left out.
    const int floats = outputs.floats_per_pixel();
    const int extra = buffers.valid() ? buffers.channels : 0;
    const int main = std::min(floats - extra, 4);
    const int side = vyrRT_scene_write::block_size(options.width, options.height);
    for (int y0 = 0; y0 < frame.height; y0 += side) {
        for (int x0 = 0; x0 < frame.width; x0 += side) {
            // Blocks at the right and bottom edges shrink to fit: at width 100 and side 32 the
            // fourth block starts at 96 and is 4 wide.
            const int w = std::min(side, frame.width - x0), h = std::min(side, frame.height - y0);
            vyrOutput_block_ptr block(vyr_output_block_new(x0, y0, w, h, floats));
            if (!block)
                return false;
            // Pixels lie row after row without padding, so out simply moves on by one pixel's
            // floats through the whole block.
            float *out = vyr_output_block_pixels(block.get());
            for (int y = y0; y < y0 + h; ++y) {
                for (int x = x0; x < x0 + w; ++x, out += floats) {
                    const size_t pixel = size_t(y) * size_t(frame.width) + size_t(x);
                    std::copy_n(&frame.rgba[pixel * 4], main, out);
                    // Limited to the room left after the main floats, so a pixel cannot spill into
                    // the next one.
                    if (extra > 0)
                        std::copy_n(&buffers.pixels[pixel * size_t(extra)], std::min(extra, floats - main), out + main);
                }
            }
            outputs.block(*block);
        }
    }
    // Files that end returns are listed even when another could not be written; the return value
    // tells whether the set is complete.
    bool all_saved = false;
    for (const std::string &file : outputs.end(&all_saved))
        output_files.push_back(file);
    if (!all_saved)
        vyr_critical("Not every image of the render could be written\n");
    return all_saved;
}

// Renders one frame to the current output path. Once the renderer switch is reached, failures do
// not return early but fall through to the common restoration at the end, so the live view comes
// back in each of those cases.
bool vyrRT_session::render_frame_image(vyrScene *scene, vyrRay *ray, const std::string &label, bool wait,
                                       bool sequence_mode, bool sequence_last, bool sequence_first,
                                       std::vector<std::string> &output_files)
{
    (void)sequence_mode;
    (void)sequence_last;
    (void)sequence_first;
    vyr_vnote("Begin render image\n");
    const std::string output_path = current_output_path();
    vyrRT_render_options record = render_options_get();
    record.shadow_quality = std::min(record.shadow_quality, 10.0f);
    if (record.filter_size < 1.0f) {
        vyr_warning("Cannot use a filter size smaller than 1.0 (using 1.0)\n");
        record.filter_size = 1.0f;
    }
    // The corrected values are written back, so the session's options match what is rendered.
    render_options_set(record);
    // An abort meant for earlier work must not stop this frame before its first pass.
    scene->abort_flag.store(0);

    vyrScene_options *so = vyr_scene_options(scene);
    // The live view's size shares these fields with the render, so it is kept here and put back on
    // both ways out.
    const int saved_width = so ? so->width : 0, saved_height = so ? so->height : 0;
    if (so) {
        so->width = record.width;
        so->height = record.height;
    }
    // The outputs first, as the render hands them its blocks.
    vyrRT_output_blocks outputs;
    outputs.scene_set(scene);
    if (!outputs.begin(record, options, output_path))
        vyr_warning("Cannot open the image outputs for %d x %d pixels\n", record.width, record.height);
    // A render whose images could not be kept is not started.
    if (outputs.writes_files() && !output_folder_exists(output_path)) {
        vyr_critical("The render folder of \"%s\" does not exist\n", output_path.c_str());
        outputs.close();
        // This return skips the common restoration below, so the size is put back by hand. Module
        // and sampler have not been replaced yet.
        if (so) {
            so->width = saved_width;
            so->height = saved_height;
        }
        return false;
    }
    vyr_vnote("Prepare renderer\n");
    vyr_vnote("Install renderer\n");
    // Must be read before vyr_use_renderer installs others.
    vyrIllum_api *saved_module = vyr_get_illum_api(scene);
    vyrImage_sampler *saved_sampler = vyr_get_image_sampler(scene);
    FrameRender frame_render(*this, scene, ray);
    const char *name = frame_render.renderer_name(record);
    bool result = false;
    if (!vyr_use_renderer(scene, name)) {
        vyr_critical("Could not install offline rendering module\n");
    } else if (vyrImage_sampler *sampler = vyr_get_image_sampler(scene); !sampler) {
        vyr_warning("No image rendering module installed???\n");
    } else {
        vyr_vnote("Render image %p\n", static_cast<void *>(sampler));
        vyr_mode_set(scene, "Rendering");
        vyr_info("Begin rendering\n");
        vyr_begin_timing();
        vyr::pt::FloatFrame frame;
        vyrImage_data buffers;
        // trace works with a progressive sampler of its own; the installed sampler is only checked
        // for presence and logged.
        result = frame_render.trace(record, frame, buffers);
        const double seconds = vyr_end_timing(true);
        vyr_print_timing("rendering");
        vyrRT_render_time_log(label, seconds);
        vyr_mode_set(scene, result ? "Rendering done" : "Rendering stopped");
        // Saving needs both a completed trace and open outputs, so a stopped render hands over no
        // blocks.
        if (result && outputs.is_open()) {
            vyr_mode_set(scene, "Saving images");
            result = frame_render.deliver(outputs, record, frame, buffers, output_files);
            vyr_mode_set(scene, "Rendering done");
        }
        // Ends at the first input from the display, or after the last poll if none comes. A failed
        // or stopped frame does not wait.
        if (result && wait)
            for (int poll = 0; poll < kInputPolls && !vyr_output_check_input(); ++poll)
                vyr_sleep(kInputPollMs);
    }
    // Closed on this path whether or not anything was delivered.
    outputs.close();
    vyr_vnote("Restore realtime settings\n");
    vyr_set_illum_api(scene, saved_module);
    vyr_set_image_sampler(scene, saved_sampler);
    if (so) {
        so->width = saved_width;
        so->height = saved_height;
    }
    // Runs after module, sampler and size are back, so the live view is rebuilt from the restored
    // state.
    vyr_render_update(scene);
    // The caller learns of an abort through the result, as the flag no longer shows it.
    scene->abort_flag.store(0);
    current_output_path_set(output_path);
    vyr_vnote("Done rendering frame\n");
    return result;
}

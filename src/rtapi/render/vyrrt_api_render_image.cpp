// Final images: still and animation renders on the caller's thread, and the
// geometry report of the current options.
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/render/vyrrt_output_blocks.h"
#include "rtapi/render/vyrrt_render_image.h"
#include "rtapi/render/vyrrt_render_info.h"
#include "rtapi/render/vyrrt_render_job.h"
#include "rtapi/render/vyrrt_render_layers.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/scene/vyrscenedb.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kYieldPollMs = 100;
// A render loop that has not yielded in this time is taken as stuck.
constexpr int kYieldPolls = 600;
constexpr int kMinSide = 16;
// Longest wait for the render thread to leave a finished image render's
// handshake.
constexpr uint32_t kHandshakeEndLimitMs = 5000;

std::string outputPath(const vyrRT_render_options &options)
{
    return vyrRT_output_path(options.render_folder,
                             options.animation_rendering ? options.animation_filenames : options.render_filename);
}

// Restores the caller's indirect bounces however the call ends.
struct IndirectRestore {
    vyrRT_render_options &options;
    int32_t saved;
    ~IndirectRestore() { options.indirect_bounces = saved; }
};

} // namespace

bool vyrRT_api::image_render_yield()
{
    vyrRT_session &session = *m_session;
    session.render_yielded.store(false);
    if (session.yield_wait(kYieldPolls, 0, kYieldPollMs, kYieldPollMs))
        return true;
    vyr_warning("Render loop did not yield for the image render\n");
    session.image_render_active.store(false);
    session.yield_requested.store(false);
    session.wake();
    return false;
}

bool vyrRT_api::render_job_post(const vyrRT_render_options &options)
{
    vyrRT_session &session = *m_session;
    std::string path =
        options.output_path.size() > 1 ? options.output_path : vyrRT_output_path(options.render_folder, options.render_filename);
    if (path.empty())
        return false;
    // Without a job path of its own the job would be written over the image
    // it is to render, and removed with it.
    if (path == session.current_output_path())
        path += ".qsn";
    auto *block = static_cast<char *>(vyr_malloc(path.size() + 16));
    if (!block)
        return false;
    std::memcpy(block, path.c_str(), path.size() + 1);
    auto *event = new vyrRT_event(options.add_to_queue ? RT_render_queue_add : RT_render_image_external_process);
    event->set<char *>(vyrRT_render_job::kFileName, block);
    session.save_pending.store(true);
    session.job_pending.store(true);
    post(event);
    return true;
}

bool vyrRT_api::render_image(const vyrRT_render_options &options)
{
    if (!m_session) {
        vyr_critical("API not initialized\n");
        return false;
    }
    vyrRT_session &session = *m_session;
    // The image goes into the render folder and nowhere else.
    const std::string &name = options.animation_rendering ? options.animation_filenames : options.render_filename;
    if (!vyrRT_output_name_safe(name)) {
        vyr_critical("The render file name \"%s\" is not a file name in the render folder\n", name.c_str());
        return false;
    }
    vyrRT_render_options record = options;
    IndirectRestore restore{record, record.indirect_bounces};
    if (record.indirect_bounces == -1 && session.options && session.options->indirect_trace_level >= 0)
        record.indirect_bounces = session.options->indirect_trace_level;
    session.render_options_set(record);
    if (record.no_render_loop && !record.options_only) {
        std::vector<std::string> files;
        const bool result = session.render_still(m_scene, m_primary_ray, files);
        m_output_files = std::move(files);
        return result;
    }
    if (!render_options_set(record))
        return false;
    session.current_output_path_set(outputPath(record));
    vyrRT_render_options stored = session.render_options_get();
    stored.width = std::max(stored.width, kMinSide);
    stored.height = std::max(stored.height, kMinSide);
    session.render_options_set(stored);
    if (record.options_only)
        return true;
    // A batch run is the render process itself ("render_standalone" of its
    // job reads as a background render): it renders here.
    if ((stored.background_process || stored.add_to_queue) && !m_init.batch_mode)
        return render_job_post(stored);
    // A call-back on the render thread runs between frames: the loop has
    // nothing to yield, and waiting for it would wait on this very thread.
    const bool own_thread = session.on_render_thread();
    if (!record.no_render_loop && !own_thread && !image_render_yield())
        return false;
    if (own_thread)
        session.image_render_active.store(true);
    vyr_info("Rendering image\n");
    std::vector<std::string> files;
    const bool result = session.render_still(m_scene, m_primary_ray, files);
    m_output_files = std::move(files);
    vyr_info("Done rendering image\n");
    m_scene->abort_flag.store(0);
    session.image_render_active.store(false);
    session.render_yielded.store(false);
    session.wake();
    // A render right after this one must not have its yield request
    // cleared by this handshake's end on the render thread.
    if (!own_thread)
        session.handshake_end_wait(kHandshakeEndLimitMs);
    return result;
}

bool vyrRT_api::render_info_get(vyrRT_render_info *info)
{
    if (!info)
        return false;
    if (!m_session) {
        vyr_critical("API not initialized\n");
        return false;
    }
    const vyrRT_render_options options = m_session->render_options_get();
    const vyrScene_options *so = vyr_scene_options(m_scene);
    info->width = so ? so->width : options.width;
    info->height = so ? so->height : options.height;
    const bool region = options.region_rendering;
    info->region_sx = region && options.region_sx >= 0 ? options.region_sx : 0;
    info->region_sy = region && options.region_sy >= 0 ? options.region_sy : 0;
    info->region_ex = region && options.region_ex >= 0 ? options.region_ex : info->width;
    info->region_ey = region && options.region_ey >= 0 ? options.region_ey : info->height;
    info->channels = vyrRT_session::channel_count(options, {});
    info->first_frame = options.animation_first_frame;
    info->last_frame = options.animation_last_frame;
    const vyrRT_opt *opt = m_session->options;
    info->realtime_engine_mode = opt && opt->render_engine == 1;
    info->focused_caustics = opt && opt->render_focused_caustics;
    info->motion_blur = opt && opt->render_motion_blur;
    info->animation = options.animation_rendering;
    info->output_files = m_output_files;
    return true;
}

bool vyrRT_api::output_begin(const vyrRT_render_options &options)
{
    if (!m_session) {
        vyr_critical("API not initialized\n");
        return false;
    }
    const std::string path =
        options.output_path.size() > 1 ? options.output_path : vyrRT_output_path(options.render_folder, options.render_filename);
    m_session->current_output_path_set(path);
    auto outputs = std::make_shared<vyrRT_output_blocks>();
    outputs->scene_set(m_scene);
    if (!outputs->begin(options, m_session->options, path)) {
        vyr_warning("Cannot open the image outputs for %d x %d pixels\n", options.width, options.height);
        m_output_blocks.reset();
        return false;
    }
    m_output_blocks = std::move(outputs);
    return true;
}

bool vyrRT_api::output_open() const
{
    if (!m_session) {
        vyr_critical("API not initialized\n");
        return false;
    }
    if (!m_output_blocks) {
        vyr_warning("No image output open (output_begin first)\n");
        return false;
    }
    return true;
}

bool vyrRT_api::output_block(vyrOutput_block *block)
{
    if (!output_open())
        return false;
    if (!block)
        return false;
    m_output_blocks->block(*block);
    return true;
}

bool vyrRT_api::output_end()
{
    if (!output_open())
        return false;
    m_output_blocks->end();
    m_output_blocks.reset();
    return true;
}

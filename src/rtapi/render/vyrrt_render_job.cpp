#include "rtapi/render/vyrrt_render_job.h"

#include <cstdio>

#include "rtapi/render/vyrrt_render_layers.h"
#include "rtapi/render/vyrrt_render_process.h"
#include "rtapi/scene/vyrrt_scene_write.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrrender/scenefile/vyrsceneapifile.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenesettings.h"
#include "vyrrender/scenefile/vyrscenewriter.h"

namespace vyrRT_render_job {

namespace {

constexpr uint32_t kJobWriterFlags = 4194330;
constexpr int32_t kCurrentVersion = -1;
constexpr const char *kVersionLine = "//---tovrin:oss:9---\n";
constexpr const char *kEndText = "\n// End Solvane\n";

// The scene's body as a render job: its render options say it renders
// standalone and its image section carries the output drivers.
void writeBody(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene)
{
    vyrRT_scene_write::write_render_options(writer, session, scene, true, false);
    vyrRT_scene_write::write_output_options(writer, session, scene);
    const vyrRT_render_options render = session.render_options_get();
    vyrScene_write_options options;
    options.render_job = true;
    options.animation = render.animation_rendering;
    if (!vyrRT_buffer_parameters(render, {}).empty())
        options.job_pixel_shader = [render](vyrScene_api *w) { return write_layer_shader(w, render); };
    vyr_scene_write_contents(scene, writer, options);
}

// Header, icon, writer switches, body and closing text; false when the
// writer reports a fault.
bool writeJob(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene)
{
    writer->text(kVersionLine);
    // A render job always names the product it was made for, whatever version text init set.
    writer->text("// Solvane Scene File - Solvane 8\n\n");
    if (scene) {
        const std::vector<uint8_t> &icon = vyr_scene_settings(scene)->icon;
        if (!icon.empty())
            writer->data(icon.data(), icon.size());
    }
    writer->set_flags(kJobWriterFlags);
    writer->set_version(kCurrentVersion);
    writeBody(writer, session, scene);
    writer->text(kEndText);
    writer->finish();
    return !writer->failed();
}

bool queueAppend(vyrRT_session &session, const char *path)
{
    const std::string queue = queue_file_path(session.further_folder);
    FILE *file = vyr_fopen_path(queue.c_str(), "a");
    const bool appended = file && std::fprintf(file, "name: %s\n", path) >= 0;
    const bool closed = file && std::fclose(file) == 0;
    if (appended && closed)
        return true;
    vyr_critical("Cannot not open \"%s\"\n", queue.c_str());
    session.save_status.store(STATUS_OPEN);
    return false;
}

} // namespace

uint32_t write_layer_shader(vyrScene_api *writer, const vyrRT_render_options &options)
{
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

std::string queue_file_path(const std::string &queue_folder)
{
    if (queue_folder.empty())
        return kQueueFileName;
    return queue_folder.substr(0, kQueueFolderLimit) + "/" + kQueueFileName;
}

bool write(vyrRT_session &session, vyrScene *scene, vyrRay *, const char *path, bool start_process)
{
    if (!path || !*path) {
        vyr_critical("Cannot open temporary file \"%s\"\n", path ? path : "");
        session.save_status.store(STATUS_OPEN);
        return false;
    }
    char resolved[4096];
    vyrTemp_file file(vyr_fpath(path, resolved, sizeof resolved) ? resolved : path, "wb+");
    if (!file.is_open()) {
        vyr_critical("Cannot open temporary file \"%s\"\n", path);
        session.save_status.store(STATUS_OPEN);
        return false;
    }
    vyrScene_api *writer = vyr_scene_api_file2(file.file());
    const bool written = writeJob(writer, session, scene);
    writer->release();
    bool close_failed = false;
    if (!written) {
        file.discard();
        session.save_status.store(STATUS_WRITE);
        return false;
    }
    if (!file.commit(&close_failed)) {
        vyr_critical("Failure writing rendering file \"%s\"\n", path);
        session.save_status.store(close_failed ? STATUS_CLOSE : STATUS_WRITE);
        return false;
    }
    session.save_status.store(STATUS_OK);
    if (!start_process)
        return queueAppend(session, path);
    if (vyr_render_process_start(path, false))
        return true;
    vyr_critical("Cannot start the render process for \"%s\"\n", path);
    session.save_status.store(STATUS_PROCESS);
    return false;
}

} // namespace vyrRT_render_job

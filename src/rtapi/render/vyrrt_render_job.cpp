/*
 * Writes a scene as a job file, then either starts a render process on it or appends its path to
 * the queue file. The scene goes through a temporary file that is committed once the writer has
 * reported no fault, and only a committed job is started or queued. Each failure stores its code
 * in save_status before false is returned.
 */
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
constexpr const char *kJobProduct = "Solvane 8";

// Header, icon, writer switches, body and closing text; false when the
// writer reports a fault.
bool writeJob(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene)
{
    writer->text(kVersionLine);
    // A render job always names the product it was made for, whatever version text init set.
    writer->text(vyr_format("// Solvane Scene File - %s\n\n", kJobProduct).c_str());
    // A scene without an icon adds no bytes here; the switches and version follow because they
    // must be set before the body is written.
    if (const std::vector<uint8_t> *icon = vyr_icon_get(scene))
        writer->data(icon->data(), icon->size());
    writer->set_flags(kJobWriterFlags);
    writer->set_version(kCurrentVersion);
    vyr_scene_write_body(writer, session, scene, 0, true);
    writer->text(kEndText);
    writer->finish();
    return !writer->failed();
}

// Append mode keeps the jobs already listed, one "name: path" line each. The result of fclose
// counts too, since buffered text may only reach the disk there.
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

std::string queue_file_path(const std::string &queue_folder)
{
    // "jobs" gives "jobs/q.ext"; an empty folder must not get the slash, or the queue file would
    // land in the root directory.
    if (queue_folder.empty())
        return kQueueFileName;
    return queue_folder.substr(0, kQueueFolderLimit) + "/" + kQueueFileName;
}

} // namespace vyrRT_render_job

bool vyrRT_session::render_job_write(vyrScene *scene, vyrRay *, const char *path, bool start_process)
{
    using namespace vyrRT_render_job;
    if (!path || !*path) {
        vyr_critical("Cannot open temporary file \"%s\"\n", path ? path : "");
        save_status.store(STATUS_OPEN);
        return false;
    }
    char resolved[4096];
    vyrTemp_file file(vyr_fpath(path, resolved, sizeof resolved) ? resolved : path, "wb+");
    if (!file.is_open()) {
        vyr_critical("Cannot open temporary file \"%s\"\n", path);
        save_status.store(STATUS_OPEN);
        return false;
    }
    vyrScene_api *writer = vyr_scene_api_file2(file.file());
    const bool written = writeJob(writer, *this, scene);
    // The writer works on the temporary file's stream, so it is released before that file is
    // discarded or committed.
    writer->release();
    bool close_failed = false;
    if (!written) {
        file.discard();
        save_status.store(STATUS_WRITE);
        return false;
    }
    if (!file.commit(&close_failed)) {
        vyr_critical("Failure writing rendering file \"%s\"\n", path);
        save_status.store(close_failed ? STATUS_CLOSE : STATUS_WRITE);
        return false;
    }
    // Stored before the last step, because queueing or starting replaces it only on failure.
    save_status.store(STATUS_OK);
    if (!start_process)
        return queueAppend(*this, path);
    if (vyr_render_process_start(path, false))
        return true;
    vyr_critical("Cannot start the render process for \"%s\"\n", path);
    save_status.store(STATUS_PROCESS);
    return false;
}


// Render events that write files for later use: render jobs and the OBJ
// export. None of them changes the scene, so the modified flag stays.
#include "rtapi/events/vyrrt_event_handlers.h"

#include "rtapi/api/vyrrt_api.h"
#include "rtapi/render/vyrrt_render_job.h"
#include "rtapi/api/vyrrt_session.h"

namespace vyrRT_event_handlers {

namespace {

vyrScene *sceneOf(const vyrRT_session &session) { return session.api ? session.api->scene_get() : nullptr; }
vyrRay *rayOf(const vyrRT_session &session) { return session.api ? session.api->ray_get() : nullptr; }

void jobDone(vyrRT_session &session)
{
    session.job_pending.store(false);
    session.save_pending.store(false);
}

void writeJob(vyrRT_session &session, vyrRT_event &event, bool start_process)
{
    auto *path = event.get<char *>(vyrRT_render_job::kFileName);
    session.job_pending.store(true);
    session.render_job_write(sceneOf(session), rayOf(session), path, start_process);
    vyr_free(path);
    event.set<char *>(vyrRT_render_job::kFileName, nullptr);
    jobDone(session);
}

// The loop is paused while the job is written. The started process renders
// on its own and nothing waits for it, so the loop then goes on as it was:
// left paused, the real-time view would stay frozen with nobody to resume it.
void onRenderExternal(vyrRT_session &session, vyrRT_batch &, vyrRT_event &event)
{
    const bool request = session.pause_request.load(), paused = session.paused.load(),
               finished = session.finished.load();
    session.job_pending.store(true);
    session.pause_request.store(true);
    session.paused.store(true);
    session.finished.store(true);
    writeJob(session, event, true);
    session.pause_request.store(request);
    session.paused.store(paused);
    session.finished.store(finished);
}

void onRenderQueueAdd(vyrRT_session &session, vyrRT_batch &, vyrRT_event &event)
{
    writeJob(session, event, false);
}

void onExportObj(vyrRT_session &session, vyrRT_batch &, vyrRT_event &event)
{
    auto *path = event.get<char *>(vyrRT_render_job::kFileName);
    vyrScene *scene = sceneOf(session);
    session.job_pending.store(true);
    vyr_mode_set(scene, "Exporting OBJ");
    vyr_progress_set(scene, "Exporting OBJ", 0.0);
    session.obj_export(scene, rayOf(session), path);
    vyr_free(path);
    event.set<char *>(vyrRT_render_job::kFileName, nullptr);
    jobDone(session);
}

constexpr Entry kHandlers[] = {
    {RT_render_image_external_process, onRenderExternal},
    {RT_render_queue_add, onRenderQueueAdd},
    {RT_export_obj, onExportObj},
};

} // namespace

Group job_handlers()
{
    return group(kHandlers);
}

} // namespace vyrRT_event_handlers

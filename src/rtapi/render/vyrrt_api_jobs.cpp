// The OBJ export request; the render thread writes the files between
// frames (vyrrt_event_handlers_jobs.cpp).
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/render/vyrrt_render_job.h"
#include "rtapi/api/vyrrt_session.h"

void vyrRT_api::export_obj(const char *file_name)
{
    if (!scene_request_allowed())
        return;
    if (!file_name || !*file_name) {
        vyr_warning("Missing filename\n");
        return;
    }
    auto *event = new vyrRT_event(RT_export_obj);
    event->set<char *>(vyrRT_render_job::kFileName, vyr_string_dup(file_name));
    m_session->save_pending.store(true);
    m_session->job_pending.store(true);
    post(event);
}

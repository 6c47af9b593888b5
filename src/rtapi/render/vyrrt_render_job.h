// Render jobs: a self-contained scene file that a separate process renders
// in batch mode, either started at once or listed in the render queue file.
#pragma once

#include <cstddef>
#include <string>

#include "rtapi/api/vyrrt_render_options.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyrRT_render_job {

// Payload of RT_render_image_external_process, RT_render_queue_add and
// RT_export_obj: the file name, owned by the event.
constexpr size_t kFileName = 0; // char *

constexpr const char *kQueueFileName = "q.ext";
// Longest part of the queue folder that is used.
constexpr size_t kQueueFolderLimit = 2000;

// Save status codes (vyrRT_session::save_status).
enum Status : int32_t { STATUS_OK = 0, STATUS_OPEN = 1, STATUS_CLOSE = 2, STATUS_WRITE = 3,
                      // Written, but the render process could not be started.
                      STATUS_PROCESS = 4 };

// The queue file in the folder, or in the current directory without one.
std::string queue_file_path(const std::string &queue_folder);

} // namespace vyrRT_render_job

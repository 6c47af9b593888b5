// The helpers of a final image render (the session's render_still,
// render_animation and render_frame_image, in vyrrt_render_image.cpp): the
// image's path in the render folder and the logged render time.
#pragma once

#include <string>

// A file in the render folder: every join is "/".
// Whether a file name stays in the render folder: no folder separator (of
// either kind), not "." or "..". An empty name names nothing and is safe.
bool vyrRT_output_name_safe(const std::string &name);
// The file `name` in `folder`; empty for a name that is not safe, so that
// nothing is written outside the folder.
std::string vyrRT_output_path(const std::string &folder, const std::string &name);

// Logs a render's time as important: "label: 1 min 15.50 secs" from one
// minute on, "label: 59.90 secs" below.
void vyrRT_render_time_log(const std::string &label, double seconds);

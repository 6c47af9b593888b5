// A final image render on the caller's thread while the render loop has
// yielded: a still, an animation of frames, and the one frame image both
// come down to, handed block by block to the installed output drivers
// (display, main image file, extra buffer files, tone map, effects).
#pragma once

#include <string>
#include <vector>

#include "rtapi/api/vyrrt_render_options.h"

struct vyrScene;
struct vyrRay;
struct vyrImage_data;
class vyrRT_session;
class vyrRT_output_blocks;
namespace vyr::pt {
struct FloatFrame;
}

class vyrRT_image_render {
public:
    vyrRT_image_render(vyrRT_session &session, vyrScene *scene, vyrRay *ray);

    // With the session's options as they are.
    bool render_still();
    bool render_animation();
    bool render_frame_image(const std::string &label, bool wait, bool sequence_mode, bool sequence_last,
                            bool sequence_first);

    // File names the last still or animation wrote.
    const std::vector<std::string> &output_files() const { return m_output_files; }

private:
    const char *renderer_name(const vyrRT_render_options &options) const;
    bool trace(const vyrRT_render_options &options, vyr::pt::FloatFrame &frame, vyrImage_data &buffers);
    void trace_buffers(const vyrRT_render_options &options, vyrImage_data &buffers);
    // Output drivers with completed results: saves them and keeps the files.
    bool deliver(vyrRT_output_blocks &outputs, const vyrRT_render_options &options, const vyr::pt::FloatFrame &frame,
                 const vyrImage_data &buffers);
    void set_time(float time);

    vyrRT_session &m_session;
    vyrScene *m_scene;
    vyrRay *m_ray;
    std::vector<std::string> m_output_files;
};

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

// The "rtrt" image sampler: renders the scene model progressively with the
// path tracer, one pass per frame of the render loop.
//
// Threads: begin, render_frame and end belong to the render thread;
// set_resolution, mark_changed and the frame takes may be called from any
// thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "vyrrender/pt/ptrenderer.h"

struct vyrScene;

class vyrRtrt_sampler {
public:
    explicit vyrRtrt_sampler(const vyr::pt::RenderSettings &settings = vyr::pt::RenderSettings());
    ~vyrRtrt_sampler();
    vyrRtrt_sampler(const vyrRtrt_sampler &) = delete;
    vyrRtrt_sampler &operator=(const vyrRtrt_sampler &) = delete;

    // Builds the tracer's scene; false without a scene.
    bool begin(vyrScene *scene);
    // One pass; pass 1 starts the image afresh. False before begin, when
    // cancelled or when there is nothing to render.
    bool render_frame(vyrScene *scene, int pass);
    void end();

    // 0 x 0 takes the scene's image size.
    void set_resolution(int width, int height);
    // The scene changed: rebuild before the next frame.
    void mark_changed();

    // The newest frame of each form; false when none is new.
    bool frame_take(vyr::pt::FloatFrame &out);
    bool frame_take8(vyr::pt::Frame8 &out);

private:
    void rebuild(vyrScene *scene);

    vyr::pt::Renderer m_renderer;
    std::mutex m_sizeMutex;
    int m_width = 0, m_height = 0;
    std::atomic<bool> m_changed{true};
    std::atomic<bool> m_begun{false};
};

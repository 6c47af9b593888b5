// An illumination module run natively by the library's path tracer: it
// names its path settings and lights misses with the current camera's
// environment. compute_radiance stays the library's.
#pragma once

#include <atomic>

#include "vyrrender/shaders/vyrillum.h"

// max_depth below 0 leaves the depth to the scene options' trace depth.
constexpr int32_t kDepthFromScene = -1;

class vyrNative_module : public vyrIllum_api {
public:
    vyrNative_module(const char *name, const vyrIllum_native *settings) : m_name(name), m_settings(settings) {}

    const char *name() override { return m_name; }
    void init(vyrScene *scene) override;
    void init_frame(vyrScene *) override {}
    // The current camera's environment along the ray; black without one.
    int32_t compute_environment(vyrColor *out, vyrRay *ray) override;
    const vyrIllum_native *native() const override { return m_settings.load(); }

protected:
    // Settings are swapped whole, so a render thread never reads half of a
    // change.
    void use(const vyrIllum_native *settings) { m_settings.store(settings); }

private:
    const char *const m_name;
    std::atomic<const vyrIllum_native *> m_settings;
    std::atomic<vyrScene *> m_scene{nullptr};
};

// The facade's own illumination modules: a quick one for the performance
// and sphere-preview renderers, and a neutral one that lights every surface
// evenly so that plug-ins can read surface colours.
#pragma once

#include <atomic>

#include "vyrrender/vyrillum.h"

struct vyrShader;

class vyrRT_fast_illum : public vyrIllum_api {
public:
    // A short path walk: emission, diffuse lit by the environment's mean
    // colour and glossy lit by the environment at each surface; the path goes
    // on only through transmitting surfaces.
    int32_t compute_radiance(vyrColor *out, vyrRay *ray) override;
    void init_frame(vyrScene *) override {}
    void exit_frame(vyrScene *) override {}
    // Catches the current camera's environment shader.
    void init(vyrScene *scene) override;
    void reset(vyrScene *) override {}
    int32_t compute_environment(vyrColor *out, vyrRay *ray) override;

    vyrShader *environment() const { return m_environment.load(); }

    // Surfaces skipped along one path before the walk gives up.
    static constexpr int kMaxSkipped = 100;

private:
    std::atomic<vyrShader *> m_environment{nullptr};
};

class vyrRT_uniform_illum : public vyrIllum_api {
public:
    // The process-wide instance.
    static vyrRT_uniform_illum &instance();

    void init_frame(vyrScene *) override {}
    void init(vyrScene *) override {}
    void exit(vyrScene *) override {}
    const char *name() override { return "uniform lighting"; }
    int32_t compute_direct(float out[3], vyrRay *ray, int32_t light_class) override;
    int32_t compute_environment(vyrColor *out, vyrRay *ray) override;

    // One single-precision step below pi, so a diffuse surface reflects just
    // under its albedo as the original lighting did.
    static constexpr float kRadiance = 3.1415925f;
};

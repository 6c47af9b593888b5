// The facade's own illumination modules: a quick one for the performance
// and sphere-preview renderers, and a neutral one that lights every surface
// evenly so that plug-ins can read surface colours.
#pragma once

#include <atomic>

#include "vyrrender/shaders/vyrillum.h"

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
    bool shows_surroundings() const override { return true; }

    vyrShader *environment() const { return m_environment.load(); }

    // A distant light (direction towards it, world space) added to the
    // diffuse lighting, so that a matte shape shades from the side facing
    // it to the side turned away. Set and cleared while nothing renders.
    void key_light_set(const vyrVector &towards, const vyrColor &colour);
    void key_light_clear() { m_key_on.store(false, std::memory_order_release); }
    bool key_light_on() const { return m_key_on.load(std::memory_order_acquire); }

    // Surfaces skipped along one path before the walk gives up.
    static constexpr int kMaxSkipped = 100;

    struct Key_light {
        vyrVector towards;
        vyrColor colour{0.f};
    };

private:
    std::atomic<vyrShader *> m_environment{nullptr};
    std::atomic<bool> m_key_on{false};
    Key_light m_key;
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

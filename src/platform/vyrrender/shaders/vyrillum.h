// Illumination modules: what computes the light arriving along a ray. A
// module is registered in a scene under its name (vyrrenderers.h) and paired
// with an image sampler into a renderer.
#pragma once

#include <cstdint>

#include "vyrrender/math/vyrmath.h"

struct vyrScene;
struct vyrRay;
struct vyrShader;

enum vyrIllum_option : int32_t {
    // Environment sampling: 1 importance-sampled, 0 uniform.
    VYR_ILLUM_ENV_SAMPLER = 0,
    // Interior lighting: longer paths, later roulette.
    VYR_ILLUM_INTERIOR = 1,
};

union vyrIllum_val {
    int32_t i;
    float f;
    double d;
    void *p;
};

// How a module built on the library's own path tracer wants it run; image
// samplers then trace whole passes natively instead of calling
// compute_radiance per camera ray.
struct vyrIllum_native {
    int32_t max_depth = 8;
    int32_t roulette_depth = 3;
    // Light the environment's importance map instead of sampling uniformly.
    bool env_importance = true;
};

struct vyrIllum_api {
    virtual ~vyrIllum_api();
    // Radiance along the ray into `out`; nonzero when valid. The default
    // traces a path on the scene's trace world, as deep as the scene
    // options' trace_depth, and sets the ray's coverage; 0 without a trace
    // world.
    virtual int32_t compute_radiance(vyrColor *out, vyrRay *ray);
    virtual void init_frame(vyrScene *scene) = 0;
    virtual void exit_frame(vyrScene *scene);
    virtual void init(vyrScene *scene) = 0;
    virtual void exit(vyrScene *scene);
    virtual void reset(vyrScene *scene);
    virtual void set_frame(vyrScene *scene, int32_t frame);
    virtual const char *name();
    // Light from the scene's lights at the ray's hit; nonzero when any. The
    // default takes one sample of the trace world's light selection (lights,
    // emitting surfaces and the environment) with a shadow ray; it does not
    // tell light classes apart.
    virtual int32_t compute_direct(float out[3], vyrRay *ray, int32_t light_class);
    virtual int32_t compute_environment(vyrColor *out, vyrRay *ray) = 0;
    virtual int32_t compute_caustics(vyrColor *out, vyrRay *ray);
    virtual void store_photon(const float power[3], vyrRay *ray);
    virtual int32_t set_options(vyrScene *scene, vyrIllum_option option, vyrIllum_val value);

    // Non-null for modules the samplers may run natively (see above).
    virtual const vyrIllum_native *native() const { return nullptr; }
    // True for a module whose camera rays should also show the backdrop and
    // the shadow ground behind what it shades, as the full render does.
    virtual bool shows_surroundings() const { return false; }
};

// BSDFs of the library's tracing interface: what a surface or the
// environment does with light at a ray's hit, as a list of components.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vyrrender/math/vyrmath.h"

struct vyrRay;
struct vyrShader;
// What a surface BSDF evaluates with (the surface's lobes and its frame at
// the hit).
struct vyrBSDF_surface;

// Type bits of a component.
enum : uint32_t {
    VYR_BSDF_TRANSMISSION = 0x2,
    VYR_BSDF_DIFFUSE = 0x4,
    VYR_BSDF_GLOSSY = 0x8,
    VYR_BSDF_SPECULAR = 0x10,
    VYR_BSDF_EMISSION = 0x40,
    VYR_BSDF_EMISSION2 = 0x80,
    // The diffuse colour is the shader's to evaluate (shader info request 0).
    VYR_BSDF_EVAL_DIFFUSE = 0x400,
};

struct vyrBSDF_component {
    virtual ~vyrBSDF_component();
    // Draws an incoming direction into `next` (its direction filled, its
    // origin at the hit) for light leaving along `in`; `weight` is the
    // component's value over the pdf, cosine included. Nonzero when a
    // direction was produced.
    virtual int32_t sample(vyrColor *weight, vyrRay *in, vyrRay *next) = 0;

    vyrColor color{0.f};
    uint32_t type = 0;
};

struct vyrBSDF {
    // Value for light arriving along `next` and leaving along `in` (for the
    // environment: the radiance seen along `next`). Nonzero when valid.
    int32_t eval(vyrColor *out, vyrRay *in, vyrRay *next) const;

    std::vector<std::unique_ptr<vyrBSDF_component>> components;
    // The shader the BSDF was built for (an environment shader for the shader
    // form).
    vyrShader *shader = nullptr;
    bool environment = false;
    // Set for a surface BSDF.
    std::shared_ptr<const vyrBSDF_surface> surface;
};

// The BSDF of the surface the ray hit; the number of components, 0 when none
// (no hit, no material). A material without an "rtrt_surface" shader is the
// neutral grey the image shows for it. Components: emission, diffuse,
// glossy or specular reflection (a rough and a smooth one for glass), and
// transmission, in that order, each present only when it adds anything.
int vyr_shader_bsdf(vyrBSDF *bsdf, vyrRay *ray);
// The BSDF of a given shader along the ray: an environment shader gives one
// emission component and evaluates by direction (any ray); a surface shader
// gives its components at the ray's hit (none without one). Null shader: 0.
int vyr_shader_bsdf(vyrBSDF *bsdf, vyrRay *ray, vyrShader *shader);

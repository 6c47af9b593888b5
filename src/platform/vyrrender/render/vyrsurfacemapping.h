// How each surface shader of the catalogue renders in the path tracer: one
// row per shader, naming the parameters that give the tracer's layered
// material its colour, lobes and weights, and saying in words what of the
// shader the tracer has no counterpart for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyrrender/pt/ptscene.h"

struct vyrShader;

// What the tracer makes of a shader.
enum class vyrSurface_model : uint8_t {
    // Lambert diffuse under a dielectric GGX layer (no layer where the row
    // gives a specular weight of 0).
    Layered,
    // A GGX conductor tinted by the colour.
    Conductor,
    // Smooth glass tinted by the colour.
    Glass,
    // Emits its colour times its intensity; scatters nothing.
    Emission,
    // Renders the material in the parameter `inner` (a composite: its top
    // layer).
    Wrapper,
};

struct vyrSurface_mapping {
    const char *shader;
    vyrSurface_model model;
    // The main colour: base colour, glass tint or emitted colour. Null: the
    // shader has none the tracer shows.
    const char *color;
    // Parameters read where given (null: the constants below).
    const char *specular;      // colour of the dielectric layer
    const char *weight;        // float: weight of the dielectric layer
    const char *roughness;     // float
    const char *ior;           // float
    const char *intensity;     // float: scale of the emission
    const char *emission;      // colour emitted on top of the scattering
    const char *metallic;      // float
    const char *transmission;  // float, or colour (its largest channel)
    const char *opacity;       // float
    const char *inner;         // Wrapper: the shader inside
    float specularWeight;
    float roughnessValue;
    float metallicValue;
    float transmissionValue;
    // False for shaders that add light (emission): they are not bound by
    // energy conservation.
    bool conserving;
    // What the tracer does not show of the shader; "" when nothing is left
    // out.
    const char *missing;
};

// Every row, in catalogue order.
const vyrSurface_mapping *vyr_surface_mappings(size_t *count);
// The row of a shader's definition name; null for shaders without one.
const vyrSurface_mapping *vyr_surface_mapping_find(const char *shader);

// The glass lobe of a shader beyond smooth glass: the parameters of its own
// roughness and of the distance at which the light inside keeps the colour
// (null: none), and whether it is a thin pane unless `solid` is set.
struct vyrGlass_mapping {
    const char *shader;
    const char *roughness;
    const char *distance;
    bool pane;
    const char *solid;
    // The Abbe number of its dispersion (null: none).
    const char *abbe;
};
// The glass row of a shader's definition name; null for shaders without one.
const vyrGlass_mapping *vyr_glass_mapping_find(const char *shader);

// A feature of a row's `missing` words that is left out only where the
// shader's parameter (a float, or a colour's largest channel) is not `off`.
struct vyrFeature_gate {
    const char *shader;
    const char *feature;
    const char *parameter;
    float off;
};
// The gate of one of a row's features; null where it is always left out.
const vyrFeature_gate *vyr_feature_gate_find(const char *shader, const char *feature);

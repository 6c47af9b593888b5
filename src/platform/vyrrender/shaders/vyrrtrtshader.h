// What the built-in "rtrt_surface" and "rtrt_environment" shaders mean to
// the path tracer: their parameters read into its records, and the
// environment's radiance as rays of the tracing interface see it.
#pragma once

#include "vyrrender/pt/ptscene.h"
#include "vyrrender/scene/vyrscene.h"

// Whether the shader's definition has that name.
bool vyr_shader_is(const vyrShader *shader, const char *name);

// The surface a material's shader stands for: an "rtrt_surface" shader's
// values, or the neutral grey of materials without one (null too).
vyr::pt::Material vyr_rtrt_surface(const vyrShader *shader);
// Whether the shader is an "rtrt_surface" whose base colour comes from a sub
// shader (a texture).
bool vyr_rtrt_surface_textured(const vyrShader *shader);

// The environment of an "rtrt_environment" shader (black for anything else).
// No image reader is built in: a map renders as its colour.
vyr::pt::Environment vyr_rtrt_environment(const vyrShader *shader);
// The map file the environment shows: the name handed over through info
// request 704, else its "current_texture", else its "image" parameter; ""
// when none.
const char *vyr_rtrt_environment_image(const vyrShader *shader);
// The mean over the sphere of a lat-long map's pixels (width x height RGB
// floats, top row first; negative and non-finite ones count as 0).
vyrColor vyr_rtrt_map_mean(const float *rgb, int width, int height);
// The environment's mean radiance over the sphere. `mapMean`, when given,
// is vyr_rtrt_map_mean of the environment's map, not read again.
vyrColor vyr_rtrt_environment_mean(const vyr::pt::Environment &environment, const vyrColor *mapMean = nullptr);

// Radiance of an environment shader seen along a direction: the scene's
// trace world answers for the shader it was made from, otherwise the
// shader's own values; black for a zero or non-finite direction.
vyrColor vyr_environment_radiance(vyrShader *shader, vyrScene *scene, const vyrVector &direction);
// Mean radiance of an environment shader (the trace world's, as above).
vyrColor vyr_environment_mean(vyrShader *shader, vyrScene *scene);

// An illumination module as the path tracer's radiance source: every camera
// ray becomes a ray of the tracing interface that the module's
// compute_radiance shades.
#pragma once

#include <memory>

#include "vyrrender/pt/ptradiance.h"

struct vyrScene;
struct vyrIllum_api;

// Null for a null scene or module. The module and the scene must outlive the
// source. Each camera ray starts a sample on the thread's ray context: its
// generator reseeded from (sample, pixel), its arena emptied and its rays
// given back.
std::shared_ptr<const vyr::pt::RadianceSource> vyr_illum_radiance_source(vyrScene *scene, vyrIllum_api *module);

// Surfaces whose reflectance the path tracer takes from optical constants:
// conductors of a complex refractive index (a preset or spectral samples),
// bare or under a thin film, and free-standing thin films. Each is
// tabulated by angle when the scene is prepared.
#pragma once

#include <memory>

#include "vyrrender/optics/layerstack.h"
#include "vyrrender/pt/shading/ptreflectance.h"
#include "vyrrender/pt/shading/ptwavelengths.h"

struct vyrShader;

// Linear RGB of the stack's reflectance, seen from a medium of real index
// nOuter, at each cosine of the table, each channel clipped to 0..1.
std::shared_ptr<const vyr::pt::ReflectanceTable> vyr_reflectance_table(const vyr::LayerStack &stack,
                                                                       double nOuter = 1.0);
// The table a "vyr_metal_coated" or "vyr_thinfilm" shader reflects with;
// null for other shaders.
std::shared_ptr<const vyr::pt::ReflectanceTable> vyr_spectral_reflectance(const vyrShader *shader);
// The bands of the visible range a path through a dispersive glass takes,
// from the colour-matching functions: made once, shared by every glass.
std::shared_ptr<const vyr::pt::WavelengthTable> vyr_wavelength_table();

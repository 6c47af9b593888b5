// Colour conversions: the CIE Lab companding function and shared-exponent
// RGBE bytes.
#pragma once

#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

// f(x) of CIE Lab, scaled so that f(1) = 1 (1.16 cbrt(x) - 0.16 above the
// linear toe).
float vyr_lab_f(float x);
float vyr_lab_f_inverse(float y);

// Mantissas r, g, b and exponent e + 128 of the largest channel; black
// below 1e-20. Negative channels give 0; values beyond the exponent's range
// saturate.
vyrBytes4 vyr_rgb_to_rgbe(float r, float g, float b);
vyrBytes4 vyr_color_to_rgbe(const vyrColor &c);
// Each channel from the middle of its mantissa step; exponent 0 is black.
vyrColor vyr_rgbe_to_rgb(const vyrBytes4 &rgbe);

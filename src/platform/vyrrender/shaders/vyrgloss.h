// The gloss scale the material editors can show in place of roughness:
// gloss 100 is a mirror, 0 the roughest surface. The exponent shapes the
// curve; the two functions are each other's inverse for one exponent.
#pragma once

// Roughness 0..1 to gloss 0..100; roughness outside 0..1 is clamped, and an
// exponent that is not positive reads as 1. Not-a-number stays so.
float vyr_gloss_from_roughness(float roughness, float exponent);
// Gloss 0..100 to roughness 0..1, with the same clamping.
float vyr_roughness_from_gloss(float gloss, float exponent);

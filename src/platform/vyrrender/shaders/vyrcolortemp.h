// The colour of a black body: the CIE 1931 XYZ of Planck's radiation at a
// temperature, the curve of whites that white balance follows.
#pragma once

// XYZ scaled to Y = 1. False, with (0, 0, 0), for a temperature that is not
// a positive finite number.
bool vyr_temperature_to_xyz(float kelvin, float xyz[3]);

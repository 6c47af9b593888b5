// The white-balance matrix of a slider value: a von Kries adaptation in the
// Bradford cone space from the white of a colour temperature to D65,
// between linear sRGB and CIE XYZ.
#pragma once

#include "vyrrender/math/vyrmath.h"

namespace vyr::fuse {

// -1, 0 and 1 give 4000 K, 6504 K and 40000 K; values outside clamp.
float whiteBalanceTemperature(float w);

// The matrix as the ColorTransform record holds it: the colour is a row
// vector, out = rgb * M, so column c of M gives output channel c. As a map
// on column vectors it is XYZ->RGB * Bradford^-1 * diag(r) * Bradford *
// RGB->XYZ, with r the ratios of the temperature's cone response to D65's.
vyrMatrix whiteBalanceMatrix(float w);

} // namespace vyr::fuse

// Which axis a matrix turns the up direction (0, 1, 0) onto, and for each
// axis the rotation that turns the up direction onto it.
//
// Codes: 0 -x, 1 +y, 2 -z, 3 +x, 4 -y, 5 +z.
#pragma once

#include <cstdint>

#include "vyrrender/math/vyrmath.h"

// False when the up direction does not land within 0.0001 of an axis.
bool vyr_matrix_up_axis(const vyrMatrix &m, int32_t &code);
// Identity for code 1 and for unknown codes.
vyrMatrix vyr_matrix_up_axis_rotation(int32_t code);

// Matrix steps shared by the manipulator and its tools.
#pragma once

#include "vyrrender/math/vyrmath.h"

namespace manipulator {

// The inverse of m into out; false (out untouched) when m is singular or
// not finite.
bool invert(const vyrMatrix &m, vyrMatrix &out);
// The pure rotation of m: its stretch replaced by the identity and its
// translation by zero.
vyrMatrix pureRotation(const vyrMatrix &m);
// m with elements 12 to 14 set to 0.
vyrMatrix withoutTranslation(const vyrMatrix &m);

} // namespace manipulator

// Comparisons of the render library's value types for the helper tests.
#pragma once

#include <gtest/gtest.h>

#include "rtapi/values/vyrvaluetypes.h"
#include "vyrrender/math/vyrmath.h"

namespace rtapitest {

// The tolerance is absolute, not relative to the size of the elements. The negated comparison
// makes a NaN difference fail, where a plain "greater than" test would let it pass.
inline testing::AssertionResult near(const vyrMatrix &a, const vyrMatrix &b, double tol = 1e-9)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return testing::AssertionSuccess();
}

inline testing::AssertionResult near(const vyrVector &a, const vyrVector &b, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
    return testing::AssertionSuccess();
}

// Compares component by component, so q and -q count as different although they describe the same
// rotation.
inline testing::AssertionResult near(const vyrQuaternion &a, const vyrQuaternion &b, double tol = 1e-9)
{
    // The pairs start with w, so a failure message's component 0 is w and 1 to 3 are x, y and z.
    const double e[4][2] = {{a.w, b.w}, {a.x, b.x}, {a.y, b.y}, {a.z, b.z}};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(e[i][0] - e[i][1]) <= tol))
            return testing::AssertionFailure() << "component " << i << ": " << e[i][0] << " vs " << e[i][1];
    return testing::AssertionSuccess();
}

} // namespace rtapitest

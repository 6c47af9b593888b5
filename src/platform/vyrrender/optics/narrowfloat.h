// Doubles of the optics narrowed to floats without undefined behaviour.
#pragma once

#include <limits>

namespace vyr {

// The nearest float; beyond the float range the infinity of that sign.
inline float narrowToFloat(double value)
{
    constexpr double kLargest = double(std::numeric_limits<float>::max());
    if (value > kLargest)
        return std::numeric_limits<float>::infinity();
    if (value < -kLargest)
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

} // namespace vyr

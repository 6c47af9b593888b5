// Navigation settings of the real-time view.
#pragma once

#include <cstdint>

namespace ViewCtrl {

struct Settings {
    static Settings *instance();

    int32_t version = 1;
    // The drag axes a dolly follows: 0 vertical plus horizontal, 1
    // vertical, 2 vertical reversed, 3 horizontal minus vertical.
    int32_t dollyAxis = 1;
};

} // namespace ViewCtrl

// What changed in a graphics scene's selection, as its render tools hear it.
#pragma once

#include <cstdint>

struct ToolSelection {
    // 0 and 1: scene-wide selection changes; 2: a render tool was activated
    // (id holds it); 3: the scene lost the keyboard focus.
    enum Kind : int32_t { SceneChange = 0, SceneChangeOther = 1, ToolActivated = 2, FocusLost = 3 };

    int32_t kind = SceneChange;
    int32_t id = -1;
};

// Drag-and-drop payload type names.
#pragma once

struct KMimeTypes {
    static constexpr const char *SCENE_ITEM = "application/x-vyr-scene-item";
    static constexpr const char *MATERIAL = "application/x-vyr-material";
    static constexpr const char *INPROJECT_MATERIAL = "application/x-vyr-inproject-material";
    static constexpr const char *MULTI_INPROJECT_MATERIAL = "application/x-vyr-multi-inproject-material";
    // One KColor in its data-stream form.
    static constexpr const char *COLOR = "solvane/kcolor";
};

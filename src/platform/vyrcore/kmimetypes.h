// Drag-and-drop payload type names.
#pragma once

struct KMimeTypes {
    static constexpr const char *SCENE_ITEM = "application/x-vyr-scene-item";
    static constexpr const char *MATERIAL = "application/x-vyr-material";
    static constexpr const char *INPROJECT_MATERIAL = "application/x-vyr-inproject-material";
    static constexpr const char *MULTI_INPROJECT_MATERIAL = "application/x-vyr-multi-inproject-material";
    // A shader type: its engine name as a QString in a data stream.
    static constexpr const char *SHADER_TYPE = "application/x-vyr-shader-type";
    // Studios: their ids as 4-byte big-endian signed integers, nothing else.
    static constexpr const char *STUDIO = "application/x-vyr-studio";
    // One KColor in its data-stream form.
    static constexpr const char *COLOR = "solvane/kcolor";
};

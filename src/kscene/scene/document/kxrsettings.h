// The turntable and VR output settings of the web export, as far as the
// turntable set-up reads them.
#pragma once

#include <cstdint>

struct KXRSettings {
    // Centred on the camera rather than on the objects.
    static constexpr int32_t kCenterOnCamera = 4;

    int32_t horizontalFrames = 18;
    int32_t verticalFrames = 9;
    int32_t centerMode = 0;
    float azimuthBegin = -180.f;
    float azimuthEnd = 180.f;
    float inclinationBegin = -90.f;
    float inclinationEnd = 90.f;
    // The environment map turns with the camera's azimuth.
    bool lockEnvironmentHorizontal = true;
};

// How a camera of the scene projects onto an image, as the tracer sees it:
// what a view drawn over the traced picture needs to line up with it.
#pragma once

#include "vyrrender/math/vyrmath.h"

struct vyrCamera;

struct vyrCamera_projection {
    vyrMatrix cameraToWorld;
    // Vertical field of view in degrees (perspective).
    float fovY = 45.f;
    // Width over height; 0 takes the image's.
    float aspect = 0.f;
    bool orthographic = false;
    // Height of the orthographic window in world units.
    float orthoHeight = 2.f;
};

// The projection for a `width` x `height` image (0 x 0 leaves the aspect to
// the image).
vyrCamera_projection vyr_camera_projection(const vyrCamera &camera, int width, int height);

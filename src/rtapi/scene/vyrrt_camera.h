// A camera as callers see it: world-space values of one scene camera,
// exchanged by value. A set applies only the groups of fields its
// update_mask names.
#pragma once

#include <cstdint>

#include "vyrrender/shaders/vyrshaderinfo.h"

// Bits of vyrRT_camera::update_mask.
enum : uint8_t {
    VYR_RT_CAMERA_POSITION = 0x01,
    VYR_RT_CAMERA_DIRECTION = 0x02,
    VYR_RT_CAMERA_UP = 0x04,
    VYR_RT_CAMERA_FOV = 0x08,
    VYR_RT_CAMERA_FOV_EXTENT = 0x10,
    VYR_RT_CAMERA_PIVOT = 0x20,
    VYR_RT_CAMERA_LENS = 0x40,
    VYR_RT_CAMERA_FLAGS = 0x80,
};

// Camera flag-word bits the camera operations read or write (beside the
// library's VYR_CAMERA_* bits).
enum : uint32_t {
    VYR_RT_CAMERA_FLAG_RESET = 0x01,
    VYR_RT_CAMERA_FLAG_LAST_ACTIVE_ITEMS = 0x02,
    VYR_RT_CAMERA_FLAG_NO_INITIAL = 0x08,
    VYR_RT_CAMERA_FLAG_ENV_LOCK = 0x10,
    VYR_RT_CAMERA_FLAG_PIVOT = 0x20,
    VYR_RT_CAMERA_FLAG_FROM_RECORD = 0x80,
    VYR_RT_CAMERA_FLAG_LENS_OFF = 0x1000,
};

struct vyrRT_camera {
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
    float pivot[3] = {0, 0, 0};
    // Degrees; on read the sum of the first two half-angles.
    float fov = 45.f;
    // The four half-angles in degrees, in the camera's order.
    float fov_extent[4] = {22.5f, 22.5f, 22.5f, 22.5f};
    // Only a set reads it.
    float ortho_scale = 1.f;
    // Millimetres.
    float focal_length = 50.f;
    float fstop = 5.6f;
    float focal_distance = 1.f;
    // 0xFFFFFFFF: the current camera (camera_set_active).
    uint32_t id = 0xFFFFFFFFu;
    uint32_t flags = 0;
    bool orthographic = false;
    bool depth_of_field = false;
    bool has_pivot = false;
    // A read leaves it untouched.
    uint8_t update_mask = 0;
    bool environment_locked = false;
    // The library's; null when the camera's environment shows no image.
    const char *environment_image = nullptr;
};

// The lens settings a depth-of-field lens shader takes and gives.
using vyrRT_dof_settings = vyrLens_settings;

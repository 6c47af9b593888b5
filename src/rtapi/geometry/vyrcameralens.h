// A lens view on a render-library camera: converts between the camera's
// field of view and frame edge angles and a view of horizontal and
// vertical fields of view with lens shifts and a focal length on a 36 mm
// frame. Angles in degrees, shifts as fractions of the frame.
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

// The edge angles a and b of one frame axis as a shift and a field of
// view; returns the field of view.
double vyr_lens_shift_from_angles(double a, double b, double &shift, double &fov);
// The inverse: a field of view and a shift as the two edge angles.
void vyr_lens_angles_from_shift(double fov, double shift, double &a, double &b);

class vyrCamera_lens {
public:
    // Modes: the camera's fov flag bits (VYR_CAMERA_FOV_*).
    explicit vyrCamera_lens(vyrCamera *camera) : camera(camera) {}

    double diagonal_fov() const;
    // Millimetres; the diagonal mode measures against the frame diagonal,
    // every other mode against its width.
    double focal_length(uint32_t mode) const;
    // Returns the new vertical field of view.
    double set_focal_length(double f, uint32_t mode);
    void shift_x(double &a, double &b) const;
    void shift_y(double &a, double &b) const;
    uint32_t fov_mode() const;
    void from_camera();
    void to_camera(uint32_t mode);

    vyrCamera *camera;
    double fov = 0;
    double fov_h = 0;
    double shift_h = 0;
    double fov_v = 0;
    double shift_v = 0;
};

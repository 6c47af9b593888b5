// One cubic Bezier segment of a tone curve along its input axis: solving
// for the parameter at an input, the monotonicity test and the clamping of
// its handles to a monotonic shape.
#pragma once

struct vyr_curve_segment {
    float x0 = 0; // start
    float x1 = 0; // first handle
    float x2 = 0; // second handle
    float x3 = 0; // end
};

// The t in [0, 1] with B(t) = x; 0 below the start, 1 beyond the end, 0 when
// no root lies in [0, 1].
float vyr_curve_parameter(const vyr_curve_segment &s, float x);
bool vyr_curve_is_monotonic(const vyr_curve_segment &s);
// The segment with handles moved where the curve would not be monotonic.
vyr_curve_segment &vyr_curve_handles_clamp(vyr_curve_segment &out, const vyr_curve_segment &s);
// Moves normalised handle lengths h1, h2 into the monotonic region.
void vyr_curve_handles_fit(double &h1, double &h2);

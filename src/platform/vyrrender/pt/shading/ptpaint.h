// A measured paint whose colour follows the geometry of light and view:
// per channel of CIE XYZ (white at Y = 100), A e^(-B x) + C, where x is the
// angle in radians between the normal and the half vector of the light and
// view directions refracted into the clear coat. Near the mirror direction
// x is small (near spec), across it large (flop).
#pragma once

#include <memory>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt {

struct PaintModel {
    Vec3 a, b, c;  // X, Y and Z of each
    float ior = 1.52f;
    // Brings the largest directional albedo down to 1 where the model's
    // colours would reflect more than arrives.
    float scale = 1.f;

    // Linear sRGB at x, never below 0, before the scale.
    Vec3 colourAt(float x) const;
    // The scaled colour for two directions in the local frame (z up).
    Vec3 colour(const Vec3 &wo, const Vec3 &wi) const;
    // x for two directions in the local frame.
    float angle(const Vec3 &wo, const Vec3 &wi) const;
};

// The model with its scale worked out; null for non-finite entries.
std::shared_ptr<const PaintModel> makePaintModel(const Vec3 &a, const Vec3 &b, const Vec3 &c, float ior);

}  // namespace vyr::pt

/*
 * Evaluates a paint colour that depends on the angle between the normal and the half vector inside
 * the coat, and builds the model with its energy limit. A lookup goes from two directions to that
 * angle, from the angle to XYZ and then to linear sRGB, and is finally scaled. The builder
 * integrates the unscaled colour, so the scale it stores last never feeds back into its own
 * measurement.
 */
#include "vyrrender/pt/shading/ptpaint.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

// Into the coat: the tangential part shrinks by the index.
Vec3 refracted(const Vec3 &w, float ior)
{
    const float x = w.x / ior, y = w.y / ior;
    // Rounding at grazing angles with an index of 1 could push the radicand below 0. The result
    // always points up, whatever the sign of w.z.
    return Vec3(x, y, std::sqrt(std::max(0.f, 1.f - x * x - y * y)));
}

bool finite(const Vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

float PaintModel::angle(const Vec3 &wo, const Vec3 &wi) const
{
    const Vec3 h = refracted(wo, ior) + refracted(wi, ior);
    const float len = std::sqrt(dot(h, h));
    // Mirror directions cancel sideways and give 0; two equal grazing ones at index 1.52 give
    // asin(1 / 1.52), about 0.72. The clamp keeps rounding from making acos return NaN.
    return len > 0 ? std::acos(std::clamp(h.z / len, -1.f, 1.f)) : 0.f;
}

Vec3 PaintModel::colourAt(float x) const
{
    const float X = (a.x * std::exp(-b.x * x) + c.x) * 0.01f;
    const float Y = (a.y * std::exp(-b.y * x) + c.y) * 0.01f;
    const float Z = (a.z * std::exp(-b.z * x) + c.z) * 0.01f;
    // XYZ (D65 white) to linear sRGB.
    const Vec3 rgb(3.2404542f * X - 1.5371385f * Y - 0.4985314f * Z, -0.9692660f * X + 1.8760108f * Y + 0.0415560f * Z,
                   0.0556434f * X - 0.2040259f * Y + 1.0572252f * Z);
    return vmax(rgb, Vec3(0.f));
}

Vec3 PaintModel::colour(const Vec3 &wo, const Vec3 &wi) const { return colourAt(angle(wo, wi)) * scale; }

std::shared_ptr<const PaintModel> makePaintModel(const Vec3 &a, const Vec3 &b, const Vec3 &c, float ior)
{
    if (!finite(a) || !finite(b) || !finite(c) || !std::isfinite(ior))
        return nullptr;
    auto model = std::make_shared<PaintModel>();
    model->a = a;
    model->b = b;
    model->c = c;
    // An index below 1 would lengthen the tangential part past a unit vector.
    model->ior = std::clamp(ior, 1.f, 3.f);
    // The directional albedo, cosine-weighted over the light's hemisphere,
    // at views from head on to grazing: the largest channel of the largest.
    constexpr int kViews = 9, kTheta = 32, kPhi = 32;
    float largest = 0.f;
    for (int v = 0; v < kViews; ++v) {
        // The last view would have cosine 0; it is held at 0.02.
        const float cosO = std::max(0.02f, 1.f - float(v) / float(kViews - 1));
        const Vec3 wo(std::sqrt(std::max(0.f, 1.f - cosO * cosO)), 0.f, cosO);
        Vec3 sum(0.f);
        for (int t = 0; t < kTheta; ++t) {
            // Cosine-weighted: sin^2 of the polar angle is uniform.
            const float s2 = (float(t) + 0.5f) / float(kTheta);
            const float sinI = std::sqrt(s2), cosI = std::sqrt(1.f - s2);
            for (int f = 0; f < kPhi; ++f) {
                const float phi = 2.f * kPi * (float(f) + 0.5f) / float(kPhi);
                sum += model->colourAt(model->angle(wo, Vec3(sinI * std::cos(phi), sinI * std::sin(phi), cosI)));
            }
        }
        const Vec3 albedo = sum * (1.f / float(kTheta * kPhi));
        largest = std::max(largest, std::max(albedo.x, std::max(albedo.y, albedo.z)));
    }
    // A largest albedo of 1.25 gives 0.8; darker paints are never brightened.
    model->scale = largest > 1.f ? 1.f / largest : 1.f;
    return model;
}

}  // namespace vyr::pt

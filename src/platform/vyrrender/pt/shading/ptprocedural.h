// The catalogue's procedural patterns and colour utilities, run by the
// texture program. Patterns read a point in texture space (one unit one
// repeat of the mapping) and give a blend weight in 0..1; gradients give
// their colour; utilities map an input colour to another.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt {

struct Vec4;
struct TexelContext;

enum class ProceduralKind : uint8_t {
    Noise, Fractal, Worley, Scratches, Spots, Granite, Marble, Wood, Wood2, Camouflage, Camouflage2,
    Leather, BrushedSolid,
    // On texture coordinates, one repeat 0..1.
    Carbon, Weave, Weave2, Weave2Gap, LatticeCircular, LatticePolygon, Brushed, Brushed2, Mesh,
    // The placed coordinates themselves, as a colour (u, v, 0).
    Coordinates,
    Gradient,
    // In object units at the object's own position.
    Flakes, Bubbles,
    // Utilities on a colour input.
    ColorAdjust, ColorDistance, CurveRandomize,
    // Of the hit's object, and traced about the hit.
    ObjectInfo, Curvature, Occlusion,
};

// The shapes of a gradient, as the gradient node numbers them.
enum class GradientType : uint8_t {
    Planar = 1, Spherical, Cylindrical, Angular, Camera, Diamond, Map, Curve, ViewDirection,
};

// Octaves of the fractal noise, which has no parameter for them.
constexpr int kFractalOctaves = 6;

struct Procedural {
    ProceduralKind kind = ProceduralKind::Noise;
    // The kind's parameters, in texture units where they are lengths.
    float p[6] = {0, 0, 0, 0, 0, 0};
    int mode = 0;
    // Gradients: stops sorted by location, each with the slopes of the
    // blend into it and out of it (1 linear); blend 0 by the slopes, 1
    // smooth, 2 step.
    std::vector<Vec4> stopColors;
    std::vector<float> stopLocations;
    std::vector<float> slopeIn, slopeOut;
    bool invert = false, repeat = false;
};

// Perlin's improved gradient noise (2002), about -1..1.
float gradientNoise(const Vec3 &p);
// Fractional Brownian motion: sum of `octaves` noises at doubling
// frequency, each `gain` times the one before, divided by the amplitudes'
// sum.
float fbm(const Vec3 &p, int octaves, float gain);
// Perlin's turbulence: the same sum of |noise|.
float turbulence(const Vec3 &p, int octaves);
// Worley's cellular noise, one feature point per unit cell: distances to
// the nearest (f1) and second nearest (f2), and the nearest's cell hash.
void worley(const Vec3 &p, float &f1, float &f2, uint32_t &id);
// The same with the nearest feature point itself.
void worley(const Vec3 &p, float &f1, float &f2, uint32_t &id, Vec3 &nearest);
// Where a gradient's blend is between its stops, 0..1, at u (0..1
// between them): the cubic of Hermite form that leaves the left stop with
// slope `out` and reaches the right one with slope `in`, clamped.
float stopBlend(float u, float out, float in);

// The value at `at` (a point, or with a utility its input colour).
Vec4 evalProcedural(const Procedural &proc, const Vec4 &at, const TexelContext &ctx);

}  // namespace vyr::pt

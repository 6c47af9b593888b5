#include "vyrrender/pt/shading/ptprocedural.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/shading/pttexprogram.h"

namespace vyr::pt {

namespace {

// Lattice points take their pseudo-random bits from the sampler's integer
// hash: the same on every run.
// Perlin's permutation of 0..255 (shuffled by the hash above, the same on
// every run), doubled so lookups need no wrap.
struct Permutation {
    uint8_t p[512];
    Permutation()
    {
        for (int i = 0; i < 256; ++i)
            p[i] = uint8_t(i);
        for (int i = 255; i > 0; --i) {
            const int j = int(hash32(uint32_t(i) * 0x9e3779b9U) % uint32_t(i + 1));
            std::swap(p[i], p[j]);
        }
        for (int i = 0; i < 256; ++i)
            p[256 + i] = p[i];
        for (uint32_t i = 0; i < 256; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                jitter[i][k] = float(hash32(i * 3 + k + 0x5bd1e995U) >> 8) * (1.f / 16777216.f);
    }
    // Worley's feature point in each cell, by the cell's hash.
    float jitter[256][3];
};
const Permutation kPerm;

inline uint32_t hash3(int x, int y, int z)
{
    const uint8_t *p = kPerm.p;
    return p[p[p[x & 255] + (y & 255)] + (z & 255)];
}

// Perlin's quintic fade 6t^5 - 15t^4 + 10t^3.
inline float fade(float t) { return t * t * t * (t * (t * 6.f - 15.f) + 10.f); }

// Perlin's twelve edge gradients, as his sixteen cases pick them (four
// repeated), in a table: no branch.
struct Gradients {
    float g[16][4];
    Gradients()
    {
        for (uint32_t c = 0; c < 16; ++c) {
            float a[3] = {0, 0, 0};
            const int u = c < 8 ? 0 : 1;
            const int v = c < 4 ? 1 : (c == 12 || c == 14 ? 0 : 2);
            a[u] += (c & 1) ? -1.f : 1.f;
            a[v] += (c & 2) ? -1.f : 1.f;
            g[c][0] = a[0];
            g[c][1] = a[1];
            g[c][2] = a[2];
            g[c][3] = 0.f;
        }
    }
};
const Gradients kGrad;

inline float grad(uint32_t h, float x, float y, float z)
{
    const float *g = kGrad.g[h & 15];
    return g[0] * x + g[1] * y + g[2] * z;
}

// floor for the folded range, without the library call.
inline int floorInt(float v)
{
    const int i = int(v);
    return v < float(i) ? i - 1 : i;
}

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

inline float smoothstep(float e0, float e1, float x)
{
    if (e1 <= e0)
        return x < e0 ? 0.f : 1.f;
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

// Far points are folded in so floats keep their fraction.
inline float fold(float v)
{
    if (std::fabs(v) < 1e6f)
        return v;
    return std::isfinite(v) ? std::fmod(v, 256.f) : 0.f;
}

constexpr float kTwoPi = 6.28318530717958647692f;

// Of a thread's width w (0..1 across it): its rounded top, 1 in the middle.
inline float bulge(float w) { return std::sin(3.14159265f * std::clamp(w, 0.f, 1.f)); }

// Blend weight of the 2D kinds at (u, v) in one repeat.
float pattern2d(const Procedural &proc, float u, float v)
{
    switch (proc.kind) {
    case ProceduralKind::Carbon: {
        // A 2/2 twill of tows, four a repeat each way: a tow goes over two
        // and under two, the pattern stepping one each row; color2 shows on
        // the tows along v. Each tow's round top shades across it.
        const int i = std::min(3, int(u * 4.f)), j = std::min(3, int(v * 4.f));
        const bool alongU = ((i + j) & 3) < 2;
        const float across = alongU ? v * 4.f - float(j) : u * 4.f - float(i);
        const float shade = 0.25f + 0.75f * bulge(across);
        return alongU ? 0.5f * (1.f - shade) : 0.5f + 0.5f * shade;
    }
    case ProceduralKind::Weave:
    case ProceduralKind::Weave2: {
        // Plain weave, four threads a repeat each way: warp (along v) over
        // where the cell's parity is even, weft over elsewhere.
        const int i = std::min(3, int(u * 4.f)), j = std::min(3, int(v * 4.f));
        return ((i + j) & 1) ? 1.f : 0.f;
    }
    case ProceduralKind::Weave2Gap: {
        // The gap between threads: the outer fifth of each cell both ways.
        const float a = u * 4.f - std::floor(u * 4.f), b = v * 4.f - std::floor(v * 4.f);
        const float edge = std::min(std::min(a, 1.f - a), std::min(b, 1.f - b));
        return 1.f - smoothstep(0.06f, 0.1f, edge);
    }
    case ProceduralKind::LatticeCircular: {
        // One round hole of radius 0.35 a repeat, at its middle: color2.
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        return 1.f - smoothstep(0.34f, 0.36f, r);
    }
    case ProceduralKind::LatticePolygon: {
        // A regular polygon of `sides` corners, circumradius 0.4: its edge
        // at r = R cos(pi / n) / cos(angle within the sector - pi / n).
        const float n = proc.p[0], sector = kTwoPi / n;
        const float x = u - 0.5f, y = v - 0.5f;
        float a = std::atan2(y, x) + 0.5f * kTwoPi;
        a = a - sector * std::floor(a / sector);
        const float edge = 0.4f * std::cos(0.5f * sector) / std::cos(a - 0.5f * sector);
        return 1.f - smoothstep(edge - 0.01f, edge + 0.01f, std::hypot(x, y));
    }
    case ProceduralKind::Brushed:
    case ProceduralKind::Brushed2: {
        // Strokes along u: noise fine across them, long along them.
        const float density = proc.kind == ProceduralKind::Brushed ? 1.f : proc.p[0];
        const float n = gradientNoise(Vec3(u * 3.f, v * 128.f * density, 0.5f)) +
                        0.5f * gradientNoise(Vec3(u * 6.f, v * 256.f * density, 3.5f));
        return std::clamp(0.5f + 0.5f * n, 0.f, 1.f);
    }
    case ProceduralKind::Mesh: {
        // A wire mesh, one hole a repeat: 0 square, 1 round, 2 diamond, 3
        // hexagonal (rows offset by half a hole), 4 slotted; 1 on the wire.
        // A blended outline softens the hole's edge over a tenth of it.
        const float soft = proc.invert ? 0.05f : 0.005f;
        float x = u - 0.5f, y = v - 0.5f, d = 0, edge = 0.35f;
        switch (proc.mode) {
        case 1: d = std::hypot(x, y); break;
        case 2: d = std::fabs(x) + std::fabs(y); edge = 0.42f; break;
        case 3: {
            // Hexagons in rows of half a repeat, every other row shifted.
            const float row = std::floor(v * 2.f);
            const float hu = u + (std::fmod(std::fabs(row), 2.f) > 0.5f ? 0.5f : 0.f);
            x = (hu - std::floor(hu)) - 0.5f;
            y = (v * 2.f - row - 0.5f) * 0.5f;
            const float ax = std::fabs(x), ay = std::fabs(y);
            d = std::max(ax * 0.8660254f + ay * 0.5f, ay) ;
            edge = 0.21f;
            break;
        }
        case 4: d = std::max(std::fabs(x) * 2.5f, std::fabs(y) * 0.45f / 0.35f); break;
        default: d = std::max(std::fabs(x), std::fabs(y)); break;
        }
        return smoothstep(edge - soft, edge + soft, d);
    }
    default: return 0.f;
    }
}

// Blend weight of the pattern kinds at texture point q.
float pattern(const Procedural &proc, const Vec3 &q)
{
    switch (proc.kind) {
    case ProceduralKind::Noise: return 0.5f + 0.5f * gradientNoise(q);
    case ProceduralKind::Fractal: {
        // A program made by hand may ask for any count: at most sixteen.
        const int octaves = proc.p[1] >= 1.f && proc.p[1] <= 16.f ? int(proc.p[1]) : kFractalOctaves;
        return 0.5f + 0.5f * fbm(q, octaves, proc.p[0]);
    }
    case ProceduralKind::Worley: {
        // F1 in cells of 1 / density: 0 at the feature points.
        float f1, f2;
        uint32_t id;
        worley(q * proc.p[0], f1, f2, id);
        return std::min(f1, 1.f);
    }
    case ProceduralKind::Scratches: {
        // Worley's F2 - F1 is 0 on the cells' borders: thin lines there.
        float f1, f2;
        uint32_t id;
        worley(q * proc.p[0], f1, f2, id);
        return 1.f - smoothstep(0.f, 0.06f, f2 - f1);
    }
    case ProceduralKind::Spots: {
        // A disc of radius size / 2 (in cells) about each feature point.
        float f1, f2;
        uint32_t id;
        worley(q, f1, f2, id);
        const float r = 0.5f * proc.p[0];
        return 1.f - smoothstep(r - 0.02f, r + 0.02f, f1);
    }
    case ProceduralKind::Granite: {
        // Ebert's granite: turbulence at four times the repeat, thresholded
        // into speckles.
        return smoothstep(0.25f, 0.45f, turbulence(q * 4.f, 2));
    }
    case ProceduralKind::Marble:
        // Perlin's marble: sin(x + turbulence) veins across x.
        return 0.5f + 0.5f * std::sin(kTwoPi * (q.x + 2.f * turbulence(q, 3)));
    case ProceduralKind::Wood:
    case ProceduralKind::Wood2: {
        // Rings about the texture's z axis, width p[0], their radius
        // perturbed by noise (the grain); light early wood rising to the dark
        // late wood of each ring.
        const float w = proc.p[0];
        const float r = std::hypot(q.x, q.y) / w + 0.15f * gradientNoise(Vec3(q.x * 2.f, q.y * 2.f, q.z * 0.25f));
        const float ring = r - std::floor(r);
        float t = smoothstep(0.f, 0.8f, ring) * (1.f - smoothstep(0.9f, 1.f, ring));
        if (proc.kind == ProceduralKind::Wood)
            t = std::clamp(t + 0.15f * gradientNoise(Vec3(q.x * 40.f, q.y * 40.f, q.z * 2.f)), 0.f, 1.f);
        return t;
    }
    case ProceduralKind::Camouflage:
        // Two thresholded fBm fields: the first picks colour 1 or 2, the
        // second lays colour 3 over them.
        return smoothstep(-0.03f, 0.03f, fbm(q, 2, 0.5f));
    case ProceduralKind::Camouflage2:
        return smoothstep(0.12f, 0.18f, fbm(q + Vec3(17.3f, 5.1f, 9.7f), 2, 0.5f));
    case ProceduralKind::Leather: {
        // Plates between creases: Worley's F2 - F1 at six cells a repeat,
        // each plate a shade of its own.
        float f1, f2;
        uint32_t id;
        worley(q * 6.f, f1, f2, id);
        const float plate = smoothstep(0.f, 0.15f, f2 - f1);
        return plate * (0.8f + 0.2f * float(id) * (1.f / 255.f));
    }
    case ProceduralKind::BrushedSolid: {
        // Streaks: noise stretched along the brush, axial along x or in
        // circles about z (varying with the radius alone), blended by
        // crossover.
        const float axial = gradientNoise(Vec3(q.x * 2.f, q.y * 200.f, q.z * 200.f));
        const float radius = std::hypot(q.x, q.y);
        const float radial = gradientNoise(Vec3(radius * 200.f, 0.5f, q.z * 200.f));
        return std::clamp(0.5f + 0.5f * lerp(axial, radial, proc.p[0]), 0.f, 1.f);
    }
    default: return pattern2d(proc, q.x - std::floor(q.x), q.y - std::floor(q.y));
    }
}

// Where along a gradient a hit lies, before its shift: a coordinate that
// runs over -0.5..0.5 across an object of the mapping's size, the gradient
// turned by its angle (degrees) about the texture's y axis. The angular
// kinds count whole turns and are wrapped.
float gradientCoordinate(const Procedural &proc, const Vec4 &at, const TexelContext &ctx)
{
    const float angle = proc.p[1] * (kTwoPi / 360.f);
    const float c = std::cos(angle), s = std::sin(angle);
    // Turned about y: the gradient's own x and z.
    const float x = at.x * c + at.z * s, z = at.z * c - at.x * s;
    switch (GradientType(proc.mode)) {
    case GradientType::Spherical: return 2.f * std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z) - 0.5f;
    case GradientType::Cylindrical: return 2.f * std::hypot(x, z) - 0.5f;
    case GradientType::Angular: return std::atan2(z, x) / kTwoPi;
    case GradientType::Camera: {
        // Round the middle of the view, from the right, counterclockwise.
        const float a = std::atan2(ctx.eye.y, ctx.eye.x) - angle;
        return a / kTwoPi;
    }
    case GradientType::Diamond: return 2.f * (std::fabs(x) + std::fabs(z)) - 0.5f;
    // The value of what drives the map, in x.
    case GradientType::Map: return at.x - 0.5f;
    // Along a curve's length: its v coordinate.
    case GradientType::Curve: return ctx.v - 0.5f;
    // The facing ratio: 1 where the surface faces the view.
    case GradientType::ViewDirection: return std::fabs(ctx.view.z) - 0.5f;
    default: return x;
    }
}

Vec4 gradient(const Procedural &proc, const Vec4 &at, const TexelContext &ctx)
{
    const auto type = GradientType(proc.mode);
    const bool turns = type == GradientType::Angular || type == GradientType::Camera;
    // Shifted by one repeat, or by half a turn, an engine unit; the angular
    // kinds always wrap, the others where they repeat.
    float u = gradientCoordinate(proc, at, ctx) - (turns ? 0.5f : 1.f) * proc.p[2];
    if (!std::isfinite(u))
        u = 0.f;
    else if (turns || proc.repeat)
        u -= std::floor(u);
    u = std::clamp(u, 0.f, 1.f);
    if (proc.invert)
        u = 1.f - u;
    const auto &colors = proc.stopColors;
    const auto &where = proc.stopLocations;
    if (colors.empty())
        return Vec4(u, u, u, 1.f);
    if (u <= where.front())
        return colors.front();
    if (u >= where.back())
        return colors.back();
    size_t i = 1;
    while (i + 1 < where.size() && where[i] < u)
        ++i;
    const float span = where[i] - where[i - 1];
    const float local = span > 0 ? (u - where[i - 1]) / span : 1.f;
    float t = 0.f;
    if (proc.p[0] == 1.f)
        t = stopBlend(local, 0.f, 0.f);
    else if (proc.p[0] != 2.f)
        t = stopBlend(local, proc.slopeOut[i - 1], proc.slopeIn[i]);
    const Vec4 &a = colors[i - 1], &b = colors[i];
    return Vec4(lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t));
}

// Hue in degrees shifted, saturation and value scaled (Smith's HSV), then
// contrast about mid grey.
Vec4 adjust(const Procedural &proc, const Vec4 &c)
{
    const float r = c.x, g = c.y, b = c.z;
    const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const float delta = mx - mn;
    float h = 0;
    if (delta > 0) {
        if (mx == r)
            h = (g - b) / delta;
        else if (mx == g)
            h = 2.f + (b - r) / delta;
        else
            h = 4.f + (r - g) / delta;
    }
    h = h * 60.f + proc.p[0];
    h = std::fmod(h, 360.f);
    if (h < 0)
        h += 360.f;
    float s = mx > 0 ? delta / mx : 0.f;
    s = std::clamp(s * proc.p[1], 0.f, 1.f);
    const float v = std::max(0.f, mx * proc.p[2]);
    // Back from HSV.
    const float hh = h / 60.f;
    const int sector = std::min(5, int(hh));
    const float f = hh - float(sector);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    Vec3 out;
    switch (sector) {
    case 0: out = Vec3(v, t, p); break;
    case 1: out = Vec3(q, v, p); break;
    case 2: out = Vec3(p, v, t); break;
    case 3: out = Vec3(p, q, v); break;
    case 4: out = Vec3(t, p, v); break;
    default: out = Vec3(v, p, q); break;
    }
    const float k = proc.p[3];
    auto contrast = [&](float x) { return std::max(0.f, (x - 0.5f) * k + 0.5f); };
    return Vec4(contrast(out.x), contrast(out.y), contrast(out.z), c.w);
}

// Rays a hit of the occlusion texture traces at most.
constexpr int kOcclusionRays = 2;

// A uniform value in 0..1 of 32 bits.
inline float unit(uint32_t h) { return float(h >> 8) * (1.f / 16777216.f); }

// Metallic flakes, cells of one flake size: a disc about each cell's
// feature point where the cell has one (`density` of them do), each a
// facet tilted its own way, shaded across by its tilt. As a bump height
// the facets turn the normal flake by flake.
float flakes(const Procedural &proc, const Vec3 &p)
{
    float f1, f2;
    uint32_t id;
    Vec3 at;
    worley(p * (1.f / proc.p[0]), f1, f2, id, at);
    const uint32_t h = hash32(id * 0x27d4eb2dU + 17U);
    if (unit(h) >= proc.p[1])
        return 0.f;
    const float disc = 1.f - smoothstep(0.4f, 0.45f, f1);
    const Vec3 local = p * (1.f / proc.p[0]) - at;
    const Vec3 tilt = normalize(Vec3(unit(hash32(h)) - 0.5f, unit(hash32(h + 1U)) - 0.5f, unit(hash32(h + 2U)) - 0.5f));
    const float facet = std::clamp(dot(tilt, local) / 0.45f, -1.f, 1.f);
    return disc * (0.5f + 0.5f * facet);
}

// Bubbles: one sphere in each cell of a volume holding `density` of them,
// of diameter `size` varied by up to `size_variation` of it; the surface
// shows their domes, 1 at a bubble's middle.
float bubbles(const Procedural &proc, const Vec3 &p)
{
    const float cell = proc.p[1];
    float f1, f2;
    uint32_t id;
    worley(p * (1.f / cell), f1, f2, id);
    const float vary = 1.f + proc.p[2] * (2.f * unit(hash32(id * 0x165667b1U + 5U)) - 1.f);
    const float r = 0.5f * proc.p[0] * vary / cell;
    if (!(r > 0.f) || f1 >= r)
        return 0.f;
    return std::sqrt(r * r - f1 * f1) / r;
}

// Smith's HSV (hue in turns) back to RGB.
Vec3 fromHsv(float h, float s, float v)
{
    const float hh = (h - std::floor(h)) * 6.f;
    const int sector = std::min(5, int(hh));
    const float f = hh - float(sector);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return Vec3(v, t, p);
    case 1: return Vec3(q, v, p);
    case 2: return Vec3(p, v, t);
    case 3: return Vec3(p, q, v);
    case 4: return Vec3(t, p, v);
    default: return Vec3(v, p, q);
    }
}

// A colour of its own for each id: a random hue, well saturated and bright.
Vec4 idColour(uint32_t id)
{
    const uint32_t h = hash32(id * 0x9e3779b9U + 0x85ebca6bU);
    const Vec3 c = fromHsv(unit(h), 0.6f + 0.4f * unit(hash32(h)), 0.5f + 0.5f * unit(hash32(h + 1U)));
    return Vec4(c.x, c.y, c.z, 1.f);
}

// The mean curvature about the hit over `radius`, from three short rays
// down the normal at that distance along the surface, a third of a turn
// apart (their normal curvatures average to the mean curvature): the
// surface's heights h there below the tangent plane give
// r κ = -2 mean(h) / r (a sphere's r / R), 0.5 flat, above it convex,
// below it concave, scaled by the contrast.
float curvature(const Procedural &proc, const TexelContext &ctx)
{
    if (!ctx.tracer)
        return 0.5f;
    const float r = proc.invert ? proc.p[0] * ctx.footprint : proc.p[0];
    if (!(r > 0.f) || !std::isfinite(r))
        return 0.5f;
    const Onb frame(ctx.n);
    static constexpr float kCos[3] = {1.f, -0.5f, -0.5f}, kSin[3] = {0.f, 0.8660254f, -0.8660254f};
    float sum = 0;
    for (int k = 0; k < 3; ++k) {
        const Vec3 along = (frame.t * kCos[k] + frame.b * kSin[k]) * r;
        const float d = ctx.tracer->distance(ctx.p + along + ctx.n * (2.f * r), -ctx.n, 4.f * r);
        // Nothing within reach: the surface falls away by more than 2r.
        sum += d < 0 ? -2.f * r : 2.f * r - d;
    }
    const float kr = -2.f * (sum * (1.f / 3.f)) / r;
    return std::clamp(0.5f + 0.5f * proc.p[1] * kr, 0.f, 1.f);
}

// Ambient occlusion: the share of cosine-weighted rays about the normal
// that leave `radius` without meeting a surface, 1 in the open. A hit
// traces at most kOcclusionRays of its `samples` directions, evenly spread
// through them from a start of its own: the picture's samples average them
// to the share of all.
float occlusion(const Procedural &proc, const TexelContext &ctx)
{
    if (!ctx.tracer || !(proc.p[0] > 0.f))
        return 1.f;
    const Onb frame(ctx.n);
    const int samples = proc.p[1] >= 1.f && proc.p[1] <= 256.f ? int(proc.p[1]) : 16;
    // The pattern's turn from the hit's position: neighbours differ.
    uint32_t seed = 0;
    for (float v : {ctx.p.x, ctx.p.y, ctx.p.z}) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        seed = hash32(seed ^ bits);
    }
    const float turn = unit(seed) * kTwoPi, offset = unit(hash32(seed));
    const Vec3 origin = ctx.p + ctx.n * (1e-4f * std::max(1.f, std::fabs(ctx.p.x) + std::fabs(ctx.p.y) + std::fabs(ctx.p.z)));
    const int rays = std::min(samples, kOcclusionRays);
    const float stride = float(samples) / float(rays), start = unit(hash32(seed + 7U)) * stride;
    int open = 0;
    for (int j = 0; j < rays; ++j) {
        const int i = std::min(samples - 1, int(start + float(j) * stride));
        // A spiral over the disc, lifted onto the hemisphere (Malley).
        const float a = (float(i) + offset) / float(samples);
        const float rr = std::sqrt(a), phi = turn + float(i) * 2.39996323f;
        const float x = rr * std::cos(phi), y = rr * std::sin(phi), z = std::sqrt(std::max(0.f, 1.f - a));
        const Vec3 d = frame.t * x + frame.b * y + frame.n * z;
        if (!ctx.tracer->blocked(origin, d, proc.p[0]))
            ++open;
    }
    return float(open) / float(rays);
}

}  // namespace

float stopBlend(float u, float out, float in)
{
    const float c = out, r = in;
    const float b = ((3.f - 2.f * c - r + (c + r - 2.f) * u) * u + c) * u;
    return std::isfinite(b) ? std::clamp(b, 0.f, 1.f) : u;
}

float gradientNoise(const Vec3 &p)
{
    const float x = fold(p.x), y = fold(p.y), z = fold(p.z);
    const int X = floorInt(x), Y = floorInt(y), Z = floorInt(z);
    const float dx = x - float(X), dy = y - float(Y), dz = z - float(Z);
    const float u = fade(dx), v = fade(dy), w = fade(dz);
    const uint8_t *perm = kPerm.p;
    const int A = perm[X & 255] + (Y & 255), B = perm[(X + 1) & 255] + (Y & 255);
    const int AA = perm[A] + (Z & 255), AB = perm[A + 1] + (Z & 255), BA = perm[B] + (Z & 255),
              BB = perm[B + 1] + (Z & 255);
    const float ex = dx - 1.f, ey = dy - 1.f, ez = dz - 1.f;
    const float g000 = grad(perm[AA], dx, dy, dz), g100 = grad(perm[BA], ex, dy, dz);
    const float g010 = grad(perm[AB], dx, ey, dz), g110 = grad(perm[BB], ex, ey, dz);
    const float g001 = grad(perm[AA + 1], dx, dy, ez), g101 = grad(perm[BA + 1], ex, dy, ez);
    const float g011 = grad(perm[AB + 1], dx, ey, ez), g111 = grad(perm[BB + 1], ex, ey, ez);
    return lerp(lerp(lerp(g000, g100, u), lerp(g010, g110, u), v), lerp(lerp(g001, g101, u), lerp(g011, g111, u), v), w);
}

float fbm(const Vec3 &p, int octaves, float gain)
{
    float sum = 0, amplitude = 1, total = 0, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        // Each octave shifted so their lattices' zeros do not line up.
        sum += amplitude * gradientNoise(p * frequency + Vec3(float(i) * 19.19f));
        total += amplitude;
        amplitude *= gain;
        frequency *= 2.f;
    }
    return total > 0 ? sum / total : 0.f;
}

float turbulence(const Vec3 &p, int octaves)
{
    float sum = 0, amplitude = 1, total = 0, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * std::fabs(gradientNoise(p * frequency + Vec3(float(i) * 19.19f)));
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.f;
    }
    return sum / total;
}

void worley(const Vec3 &p, float &f1, float &f2, uint32_t &id)
{
    Vec3 nearest;
    worley(p, f1, f2, id, nearest);
}

void worley(const Vec3 &p, float &f1, float &f2, uint32_t &id, Vec3 &nearest)
{
    // One jittered feature point per unit cell; the 27 cells about the
    // point hold both nearest.
    const float x = fold(p.x), y = fold(p.y), z = fold(p.z);
    const int X = floorInt(x), Y = floorInt(y), Z = floorInt(z);
    float d1 = 1e9f, d2 = 1e9f;
    uint32_t best = 0;
    for (int k = -1; k <= 1; ++k)
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const uint32_t h = hash3(X + i, Y + j, Z + k);
                const float *q = kPerm.jitter[h];
                const float px = float(X + i) + q[0], py = float(Y + j) + q[1], pz = float(Z + k) + q[2];
                const float d = (px - x) * (px - x) + (py - y) * (py - y) + (pz - z) * (pz - z);
                if (d < d1) {
                    d2 = d1;
                    d1 = d;
                    best = h;
                    nearest = Vec3(px, py, pz);
                } else if (d < d2) {
                    d2 = d;
                }
            }
    f1 = std::sqrt(d1);
    f2 = std::sqrt(d2);
    id = best;
}

Vec4 evalProcedural(const Procedural &proc, const Vec4 &in, const TexelContext &ctx)
{
    // Non-finite inputs read as 0: the integer cells and hue sectors below
    // need finite values.
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.f; };
    const Vec4 at(finite(in.x), finite(in.y), finite(in.z), finite(in.w));
    switch (proc.kind) {
    case ProceduralKind::Gradient: return gradient(proc, at, ctx);
    case ProceduralKind::ColorAdjust: return adjust(proc, at);
    case ProceduralKind::Coordinates: return Vec4(at.x, at.y, 0.f, 1.f);
    case ProceduralKind::CurveRandomize: {
        // Each object's colour scaled channel by channel by up to
        // `variation` either way, by its id and the seed.
        const uint32_t h = hash32(ctx.object * 0x9e3779b9U + uint32_t(int(proc.p[1])) * 0x85ebca6bU);
        auto vary = [&](float c, uint32_t k) {
            return std::max(0.f, c * (1.f + proc.p[0] * (2.f * unit(hash32(h + k)) - 1.f)));
        };
        return Vec4(vary(at.x, 0), vary(at.y, 1), vary(at.z, 2), at.w);
    }
    case ProceduralKind::ObjectInfo: {
        switch (proc.mode) {
        case 1: return idColour(ctx.part ^ 0x5bd1e995U);
        case 2: return Vec4(float(ctx.object), float(ctx.object), float(ctx.object), 1.f);
        case 3: return Vec4(float(ctx.material), float(ctx.material), float(ctx.material), 1.f);
        default: return idColour(ctx.object);
        }
    }
    case ProceduralKind::Flakes:
    case ProceduralKind::Bubbles:
    case ProceduralKind::Curvature:
    case ProceduralKind::Occlusion: {
        // Of the object's own surface, not its texture space.
        const float t = proc.kind == ProceduralKind::Flakes    ? flakes(proc, ctx.p)
                        : proc.kind == ProceduralKind::Bubbles ? bubbles(proc, ctx.p)
                        : proc.kind == ProceduralKind::Curvature ? curvature(proc, ctx)
                                                                 : occlusion(proc, ctx);
        const float v = std::isfinite(t) ? t : 0.f;
        return Vec4(v, v, v, 1.f);
    }
    case ProceduralKind::ColorDistance: {
        // 1 within threshold of the key, falling to 0 over the fuzziness.
        const float d = length(Vec3(at.x - proc.p[0], at.y - proc.p[1], at.z - proc.p[2]));
        float m = 1.f - smoothstep(proc.p[3], proc.p[3] + std::max(0.f, proc.p[4]), d);
        if (proc.invert)
            m = 1.f - m;
        return Vec4(m, m, m, 1.f);
    }
    default: {
        float t = pattern(proc, Vec3(at.x, at.y, at.z));
        t = std::isfinite(t) ? std::clamp(t, 0.f, 1.f) : 0.f;
        return Vec4(t, t, t, 1.f);
    }
    }
}

}  // namespace vyr::pt

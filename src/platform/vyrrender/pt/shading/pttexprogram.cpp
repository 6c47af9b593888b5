/*
 * Runs texture programs, flat lists of instructions over four-float registers, to work out the
 * colours and values a hit's shading reads. A placement turns the hit into coordinates by
 * projection, affine map and fold, leaves coverage in w and the footprint in z, and an image
 * instruction reads that register; the other operations combine registers. The same interpreter
 * can carry slopes along two surface directions by the chain rule, for the registers a mask names.
 * plan() reads the lists once, to tell which parts of the hit's context they use and which
 * registers need slopes. The interpreter indexes registers and tables unchecked, so a program has
 * to meet valid()'s rules before it runs.
 */
#include "vyrrender/pt/shading/pttexprogram.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

#include "vyrrender/pt/shading/pttexel.h"

namespace vyr::pt {

namespace {

// Turns radians into whole turns: atan2's -pi to pi becomes -0.5 to 0.5.
constexpr float kInvTwoPi = 0.5f * kInvPi;

// The matrix is four rows of three with the point as a row vector on the left: m[0..2] is where x
// goes, m[9..11] the translation.
Vec3 transformPoint(const std::array<float, 12> &m, const Vec3 &p)
{
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

// As transformPoint() without the translation, since a difference of two points doesn't feel it;
// slopes go through here.
Vec3 transformDirection(const std::array<float, 12> &m, const Vec3 &d)
{
    return {d.x * m[0] + d.y * m[3] + d.z * m[6], d.x * m[1] + d.y * m[4] + d.z * m[7],
            d.x * m[2] + d.y * m[5] + d.z * m[8]};
}

// t - floor(t) of a finite t: by truncation where t is within an int's
// range, 0 past 2^23 where every float is whole.
[[gnu::always_inline]] inline float fraction(float t)
{
    // Written as a negated "less than" so that a NaN returns 0 too; a NaN or a huge value must not
    // reach the cast to int, which is undefined for them.
    if (!(std::fabs(t) < 8388608.f))
        return 0.f;
    // The cast rounds towards zero, so a negative t lands above its floor and needs one less:
    // -0.25 gives whole 0, then -0.25 - (-1) = 0.75. A tiny negative rounds to exactly 1, which a
    // wrapping look-up accepts.
    const float whole = float(int(t));
    return t - (whole > t ? whole - 1.f : whole);
}

// Into one repeat: wrapped, or clamped; `inside` false where a clip cuts.
[[gnu::always_inline]] inline float fold(float t, bool repeat, bool clip, bool &inside)
{
    // Tested before the wrap, which would bring every coordinate back into range. `inside` is
    // cleared here but not set, so the calls for u and v can share one flag.
    if (clip && !(t >= 0.f && t <= 1.f))
        inside = false;
    if (repeat)
        return fraction(t);
    return std::clamp(t, 0.f, 1.f);
}

float linearToSrgb(float v)
{
    // The clamp comes first because the curve is for 0 to 1: values above 1 come back as 1.
    v = std::clamp(v, 0.f, 1.f);
    // The sRGB encoding: a straight line near black, a power above it. Linear 0.5 gives 1.055 *
    // 0.749 - 0.055, about 0.735.
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
}

// Whether adjust() leaves a texel as it is (but for negatives): one test
// of all seven, no branch each.
[[gnu::always_inline]] inline bool unadjusted(const ImageSlot &slot)
{
    return (slot.contrast == 1.f) & (slot.gain == 1.f) & (slot.bias == 0.f) & (slot.gamma == 1.f) &
           (slot.colorScale.x == 1.f) & (slot.colorScale.y == 1.f) & (slot.colorScale.z == 1.f);
}

// The order matters, and adjustSlope() has to follow it: contrast about mid grey, gain, bias, the
// floor at 0, gamma, then the colour scale. With contrast 2, gain 0.5 and bias 0.1, a texel of
// 0.75 goes to 1, 0.5 and 0.6.
Vec3 adjust(const ImageSlot &slot, const Vec3 &texel)
{
    if (unadjusted(slot))
        return vmax(texel, Vec3(0.f));
    Vec3 c = (texel - Vec3(0.5f)) * slot.contrast + Vec3(0.5f);
    c = c * slot.gain + Vec3(slot.bias);
    // Negatives go before the gamma, as pow() of a negative base with a fractional exponent is
    // NaN.
    c = vmax(c, Vec3(0.f));
    // A gamma of 0 or less is passed over, so the reciprocal is finite and positive.
    if (slot.gamma != 1.f && slot.gamma > 0.f) {
        const float e = 1.f / slot.gamma;
        c = Vec3(std::pow(c.x, e), std::pow(c.y, e), std::pow(c.z, e));
    }
    return c * slot.colorScale;
}

// How adjust() scales a small change of the texel, per channel.
[[gnu::always_inline]] inline Vec3 adjustSlope(const ImageSlot &slot, const Vec3 &texel)
{
    // Contrast and gain multiply a change of the texel; bias and the 0.5 pivot are constants and
    // drop out.
    const float k = slot.contrast * slot.gain;
    // adjust()'s value before its floor and gamma: its sign shows whether the floor holds the
    // channel, and the gamma's slope depends on it.
    const Vec3 c = ((texel - Vec3(0.5f)) * slot.contrast + Vec3(0.5f)) * slot.gain + Vec3(slot.bias);
    Vec3 out(0.f);
    for (int i = 0; i < 3; ++i) {
        // Here adjust() holds the channel at 0, so it has no slope. This also keeps pow() below
        // from a zero base, where an exponent under 0 gives infinity.
        if (!(c[i] > 0.f))
            continue;
        float d = k;
        if (slot.gamma != 1.f && slot.gamma > 0.f) {
            // The derivative of c^e is e * c^(e - 1): with gamma 2 and c = 0.25 that is 0.5 *
            // 0.25^-0.5 = 1.
            const float e = 1.f / slot.gamma;
            d *= e * std::pow(c[i], e - 1.f);
        }
        out[i] = d;
    }
    return out * slot.colorScale;
}

// The footprint in repeats of a placement's texture, from the hit's.
float repeatsFootprint(const Placement2D &pl, const TexelContext &ctx)
{
    // The mesh's own coordinates need the footprint converted by uvPerUnit first; the other
    // projections take the hit's as it is. footprintScale then brings either to repeats.
    const float scale = pl.footprintScale;
    const float units = pl.projection == Projection::Uv ? ctx.footprint * ctx.uvPerUnit : ctx.footprint;
    return units * scale;
}

// store() writes four floats from &v.x on, which is right only if Vec4 is four packed floats.
static_assert(sizeof(Vec4) == 4 * sizeof(float));
[[gnu::always_inline]] inline Vec4 store(__m128 m)
{
    Vec4 v;
    _mm_storeu_ps(&v.x, m);
    return v;
}
[[gnu::always_inline]] inline Vec3 vec3(__m128 m)
{
    const Vec4 v = store(m);
    return Vec3(v.x, v.y, v.z);
}

Vec4 vec4(const Vec3 &v, float w) { return Vec4(v.x, v.y, v.z, w); }
const Vec4 kNoSlope(0.f, 0.f, 0.f, 0.f);

// The image's colour at a placement's coordinates, by the slot's
// adjustments (none where `known`), and its coverage in w; with `slope`
// also the colour's slopes along the surface, from the coordinates'
// (atSlope's).
[[gnu::always_inline]] inline Vec4 sampleImage(const ImageSlot &slot, bool known, const Texture *texture,
                                               const Vec4 &at, float footprint, bool wrapU, bool wrapV,
                                               const Vec4 *atSlope = nullptr, Vec4 *slope = nullptr)
{
    // No texture, or a coordinate register with no coverage (outside a clip, on the hidden side,
    // not finite): the slot's default colour with w 0, so that a later Over or Cover can tell it
    // from a texel.
    if (!texture || !(at.w > 0.f)) {
        if (slope)
            slope[0] = slope[1] = kNoSlope;
        return Vec4(slot.defaultColor.x, slot.defaultColor.y, slot.defaultColor.z, 0.f);
    }
    // An unreadable look-up keeps these zeros: black, and flat as well.
    __m128 c = _mm_setzero_ps(), su = _mm_setzero_ps(), sv = _mm_setzero_ps();
    if (texel::readable(*texture, at.x, at.y))
        c = slope ? texel::sample(*texture, at.x, at.y, footprint, wrapU, wrapV, su, sv)
                  : texel::sample(*texture, at.x, at.y, footprint, wrapU, wrapV);
    // Coverage: the image's alpha where it has one.
    const float alpha = texture->hasAlpha() ? texture->sampleAlpha(at.x, at.y, footprint, wrapU, wrapV) : 1.f;
    // `known` is the image's bit from plan(), which spares the seven comparisons; without it the
    // slot is tested here.
    const bool plain = known || unadjusted(slot);
    if (slope) {
        // The plan leaves data and images with alpha to finite
        // differences: none of their slopes here.
        __m128 k = _mm_set1_ps(1.f);
        // adjustSlope() takes the texel as sampled, before adjust(), since the gamma's slope
        // depends on where on the curve it lies.
        if (!plain) {
            const Vec3 a = adjustSlope(slot, vec3(c));
            k = _mm_setr_ps(a.x, a.y, a.z, 0.f);
        }
        // The chain rule: su and sv are the colour's change per unit of u and v, atSlope[i] the
        // change of u and v along direction i. If su is 2 and u moves by 3 along the surface, the
        // colour moves by 6.
        for (int i = 0; i < 2; ++i)
            slope[i] = store(_mm_mul_ps(
                _mm_add_ps(_mm_mul_ps(su, _mm_set1_ps(atSlope[i].x)), _mm_mul_ps(sv, _mm_set1_ps(atSlope[i].y))), k));
    } else if (slot.raw && texture->srgb) {
        // An sRGB texture's texels come back linear, so a raw slot encodes them again. It happens
        // after filtering and before the slot's adjustments.
        const Vec3 t = vec3(c);
        return vec4(adjust(slot, Vec3(linearToSrgb(t.x), linearToSrgb(t.y), linearToSrgb(t.z))), alpha);
    }
    // In the plain path below, c has to stay the second operand of _mm_max_ps, which returns that
    // one when either is NaN; swapped, a NaN would turn into 0.
    if (!plain)
        return vec4(adjust(slot, vec3(c)), alpha);
    // As vmax(c, 0): a NaN stays (the input falls back to its constant).
    Vec4 out = store(_mm_max_ps(_mm_setzero_ps(), c));
    out.w = alpha;
    return out;
}

// The luminance of a's colour in x, y, z, its w kept.
[[gnu::always_inline]] inline Vec4 luminance4(const Vec4 &a)
{
    // Luminance is a weighted sum, so this serves slopes as well as colours.
    const float l = luminance(Vec3(a.x, a.y, a.z));
    return Vec4(l, l, l, a.w);
}

Vec4 plus(const Vec4 &a, const Vec4 &b) { return Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
Vec4 times(const Vec4 &a, float s) { return Vec4(a.x * s, a.y * s, a.z * s, a.w * s); }
Vec4 times(const Vec4 &a, const Vec4 &b) { return Vec4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }

// The projection's (s, t) at the hit, centred, and where dp is given their
// slopes along its two directions.
[[gnu::always_inline]] inline void project(const Placement2D &pl, const TexelContext &ctx, float &su, float &sv, const Vec3 *dp = nullptr,
             float *dsu = nullptr, float *dsv = nullptr)
{
    // Set for the Uv projection, which returns early; the others overwrite them.
    if (dp) {
        // The mesh's coordinates move by one along their own direction.
        dsu[0] = dsv[1] = 1.f;
        dsu[1] = dsv[0] = 0.f;
    }
    // Centred, so that the affine map turns and scales about the image's middle; uvCorner keeps
    // the origin at the corner instead.
    su = ctx.u - 0.5f;
    sv = ctx.v - 0.5f;
    if (pl.uvCorner) {
        su = ctx.u;
        sv = ctx.v;
    }
    if (pl.projection == Projection::Camera) {
        // The frame, about its middle, up the image; a bump reads no slope
        // of it.
        su = ctx.screenX - 0.5f;
        sv = 0.5f - ctx.screenY;
        // The two cross slopes are 0 already from the start of the function.
        if (dp)
            dsu[0] = dsv[1] = 0.f;
        return;
    }
    if (pl.projection == Projection::Uv)
        return;
    // From here on the projection works in the placement's own space, the hit's point by the whole
    // matrix and the directions without its translation.
    const Vec3 q = transformPoint(pl.toProjection, ctx.p);
    Vec3 dq[2];
    if (dp)
        for (int i = 0; i < 2; ++i)
            dq[i] = transformDirection(pl.toProjection, dp[i]);
    // (s, t) as two of q's axes, signed.
    auto axes = [&](int a, float signA, int b, float signB) {
        // Axes count 0, 1, 2 for x, y, z: the planar call axes(2, 1, 0, 1) gives su = q.z and sv =
        // q.x.
        su = signA * q[a];
        sv = signB * q[b];
        // The loop must not run without dp, because dsu and dsv are null then.
        for (int i = 0; dp && i < 2; ++i) {
            dsu[i] = signA * dq[i][a];
            dsv[i] = signB * dq[i][b];
        }
    };
    switch (pl.projection) {
    // The plane's normal is the placement's y: u runs along its z, v
    // along its x (the planar manipulator's frame).
    case Projection::Planar: axes(2, 1.f, 0, 1.f); break;
    case Projection::Box: {
        // The face of the box whose axis the normal is closest to, read the
        // right way round from outside.
        const Vec3 n = transformDirection(pl.toProjection, ctx.n);
        // Ties go to x, then y, so each normal has one face: (0.7, 0.7, 0) reads the x face. The
        // slopes take the choice of face as fixed.
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        if (ax >= ay && ax >= az)
            axes(2, n.x > 0 ? -1.f : 1.f, 1, 1.f);
        else if (ay >= az)
            axes(0, 1.f, 2, n.y > 0 ? -1.f : 1.f);
        else
            axes(0, n.z > 0 ? 1.f : -1.f, 1, 1.f);
        break;
    }
    case Projection::Cylinder:
    case Projection::Sphere: {
        // Around +y: the cylinder's arc length at its radius from its x
        // towards -z (the middle of the image on x, as the mapping's
        // placement puts it) and its height; the sphere's longitude from z
        // towards x and latitude in turns and half turns. The same slopes.
        const bool cylinder = pl.projection == Projection::Cylinder;
        // The factor from an angle to su. A quarter turn on a cylinder of radius 2 is pi / 2 * 2 =
        // 3.14 units of arc; on the sphere it is 0.25 of a turn.
        const float around = cylinder ? pl.radius : kInvTwoPi;
        su = (cylinder ? std::atan2(-q.z, q.x) : std::atan2(q.x, q.z)) * around;
        const float r2 = q.x * q.x + q.z * q.z;
        const float r = length(q);
        // Rounding can push q.y / r just past 1, where asin() is NaN, hence the clamp. The centre
        // has no direction and gets latitude 0.
        if (cylinder)
            sv = q.y;
        else
            sv = r > 0 ? std::asin(std::clamp(q.y / r, -1.f, 1.f)) * kInvPi : 0.f;
        for (int i = 0; dp && i < 2; ++i) {
            const Vec3 &d = dq[i];
            // Both atan2 forms have the derivative (z dx - x dz) / (x^2 + z^2), so one line serves
            // the two shapes. On the axis the angle is undefined and the slope is left at 0.
            dsu[i] = r2 > 0 ? (q.z * d.x - q.x * d.z) / r2 * around : 0.f;
            if (cylinder) {
                dsv[i] = d.y;
            } else {
                // d asin(y / r) = d(y / r) / sqrt(1 - (y / r)^2), and
                // sqrt(1 - (y / r)^2) = sqrt(r2) / r.
                const float dr = r > 0 ? dot(q, d) / r : 0.f;
                // The distance from the axis. It is 0 at the poles, where latitude has no finite
                // slope to divide out, so 0 is used there.
                const float across = std::sqrt(r2);
                dsv[i] = r > 0 && across > 0 ? (d.y * r - q.y * dr) / (r * across) * kInvPi : 0.f;
            }
        }
        break;
    }
    // Both have returned before the switch.
    case Projection::Camera:
    case Projection::Uv: break;
    }
}

}  // namespace

namespace {

// The affine map and the fold into one repeat of placeCoordinates(); the
// slopes (where given) through the affine map, none where an edge clamps.
[[gnu::always_inline]] inline Vec4 place(const Placement2D &pl, const TexelContext &ctx, float su, float sv, const float *dsu, const float *dsv,
           Vec4 *slope)
{
    // Two rows of three, the third of each an offset. With a row of 1, 0, 0.5, a centred su of
    // -0.25 goes back to 0.25 of the image.
    const std::array<float, 6> &m = pl.affine;
    float a = m[0] * su + m[1] * sv + m[2];
    float b = m[3] * su + m[4] * sv + m[5];
    // A one-sided placement counts as outside when the hit is seen from the back, which is why
    // plan() asks for `back` when a placement isn't two-sided.
    bool inside = std::isfinite(a) && std::isfinite(b) && (pl.twoSided || !ctx.back);
    // The offsets m[2] and m[5] don't move with the surface, so only the linear part acts on
    // slopes.
    if (slope)
        for (int i = 0; i < 2; ++i)
            slope[i] = Vec4(m[0] * dsu[i] + m[1] * dsv[i], m[3] * dsu[i] + m[4] * dsv[i], 0.f, 0.f);
    // Left before the fold, so non-finite coordinates go no further. The zero w makes the image
    // give its default colour.
    if (!inside) {
        if (slope)
            slope[0] = slope[1] = kNoSlope;
        return Vec4(0.f, 0.f, 0.f, 0.f);
    }
    // Unfolded coordinates keep their whole part, which the Tiled operation needs to find its
    // tile; clips and clamps are skipped with the fold.
    if (!pl.unfolded) {
        // Kept from before the fold, since afterwards a clamped coordinate can't be told from one
        // that was in range.
        const float ua = a, ub = b;
        a = fold(a, pl.repeatU, pl.clipU, inside);
        b = fold(b, pl.repeatV, pl.clipV, inside);
        // A clamped coordinate stands still beyond the edge. A wrapped one keeps its slope, as
        // taking away a whole number doesn't change it.
        for (int i = 0; slope && i < 2; ++i) {
            if (!pl.repeatU && !(ua >= 0.f && ua <= 1.f))
                slope[i].x = 0.f;
            if (!pl.repeatV && !(ub >= 0.f && ub <= 1.f))
                slope[i].y = 0.f;
        }
    }
    return Vec4(a, b, 0.f, inside ? 1.f : 0.f);
}

// Coordinates, and with dp their slopes.
[[gnu::always_inline]] inline Vec4 placed(const Placement2D &pl, const TexelContext &ctx, const Vec3 *dp, Vec4 *slope)
{
    // dsu and dsv are filled only by the last project() call; the two shorter paths don't read
    // them.
    float su, sv, dsu[2], dsv[2];
    if (!dp) {
        project(pl, ctx, su, sv);
        return place(pl, ctx, su, sv, nullptr, nullptr, nullptr);
    }
    if (pl.projection == Projection::Uv) {
        // The common case: the mesh's coordinates, which move by one along
        // their own directions.
        static constexpr float kAlongU[2] = {1.f, 0.f}, kAlongV[2] = {0.f, 1.f};
        project(pl, ctx, su, sv);
        return place(pl, ctx, su, sv, kAlongU, kAlongV, slope);
    }
    project(pl, ctx, su, sv, dp, dsu, dsv);
    return place(pl, ctx, su, sv, dsu, dsv, slope);
}

}  // namespace

// The projection alone, before the affine map, the fold and the coverage.
void projectCoordinates(const Placement2D &pl, const TexelContext &ctx, float &s, float &t) { project(pl, ctx, s, t); }

Vec4 placeCoordinates(const Placement2D &pl, const TexelContext &ctx) { return placed(pl, ctx, nullptr, nullptr); }

// dp points to two directions: du takes the coordinates' slopes along dp[0], dv those along dp[1].
Vec4 placeCoordinates(const Placement2D &pl, const TexelContext &ctx, const Vec3 *dp, Vec4 &du, Vec4 &dv)
{
    Vec4 slope[2];
    const Vec4 out = placed(pl, ctx, dp, slope);
    du = slope[0];
    dv = slope[1];
    return out;
}

// Without kSlopes, `slopes` is constantly false and dp, du and dv are not read, so run() may pass
// null. Instructions run in list order, each on what earlier ones left in r; in the masked form,
// the mask must also hold the operands of every masked instruction, or stale slopes get read.
template <bool kSlopes>
void TextureProgram::execute(const std::vector<TexInstr> &program, const TexelContext &ctx, Vec4 *r, const Vec3 *dp,
                             uint64_t mask, Vec4 *du, Vec4 *dv) const
{
    // Images past 63 have no bit, and a shift that far is undefined; they answer false and
    // sampleImage() tests the slot itself.
    auto plain = [&](uint16_t image) { return image < 64 && ((ctx.plainImages >> image) & 1u); };
    for (const TexInstr &in : program) {
        // A reference into r, and dst may be the same register as an operand. Cases that need an
        // operand after writing d copy it first.
        Vec4 &d = r[in.dst];
        // Whether this value's slopes are wanted; every case that has a
        // rule writes them, the others leave none.
        const bool slopes = kSlopes && ((mask >> in.dst) & 1u);
        // Slopes are gathered here and stored after the switch, so that an instruction writing
        // over its own operand still reads the operand's old slopes.
        Vec4 s[2];
        if (slopes)
            s[0] = s[1] = kNoSlope;
        switch (in.op) {
        case TexOp::Constant: d = constants[in.data]; break;
        case TexOp::Coordinates:
            // z is 0, so an image reading this register directly gets a footprint of 0 and samples
            // its full-size level.
            d = Vec4(ctx.u, ctx.v, 0.f, 1.f);
            if (slopes) {
                s[0] = Vec4(1.f, 0.f, 0.f, 0.f);
                s[1] = Vec4(0.f, 1.f, 0.f, 0.f);
            }
            break;
        case TexOp::Position:
            d = Vec4(ctx.p.x, ctx.p.y, ctx.p.z, 1.f);
            if (slopes)
                for (int i = 0; i < 2; ++i)
                    s[i] = vec4(dp[i], 0.f);
            break;
        case TexOp::Place2D: {
            const Placement2D &pl = placements[in.data];
            // Outside the placement w is 0, which carries on to the image that reads this
            // register.
            d = placed(pl, ctx, slopes ? dp : nullptr, s);
            // The footprint rides along in z for the image that reads it.
            d.z = repeatsFootprint(pl, ctx);
            break;
        }
        case TexOp::Place3D: {
            const auto &m = placements3d[in.data].toTexture;
            d = vec4(transformPoint(m, ctx.p), 1.f);
            if (slopes)
                for (int i = 0; i < 2; ++i)
                    s[i] = vec4(transformDirection(m, dp[i]), 0.f);
            break;
        }
        case TexOp::Image: {
            const ImageSlot &slot = images[in.data];
            const Vec4 at = r[in.a];
            if (slopes) {
                const Vec4 atSlope[2] = {du[in.a], dv[in.a]};
                // Filtered with wrapping on both axes, so at the seam of a repeat the last texel
                // blends with the first.
                d = sampleImage(slot, plain(in.data), slot.texture.get(), at, at.z, true, true, atSlope, s);
            } else {
                d = sampleImage(slot, plain(in.data), slot.texture.get(), at, at.z, true, true);
            }
            break;
        }
        case TexOp::Tiled: {
            // UDIM: tile (floor u, floor v) of the unfolded coordinates in
            // a.x, a.y; the texel within it from the fraction.
            const ImageSlot &slot = images[in.data];
            const Vec4 at = r[in.a];
            // Stays null where no tile matches or the coordinates are unusable; sampleImage() then
            // gives the default colour with no coverage.
            const Texture *tile = nullptr;
            Vec4 local = at;
            if (at.w > 0.f && std::isfinite(at.x) && std::isfinite(at.y)) {
                // (1.3, 0.25) looks for tile (1, 0) and reads it at (0.3, 0.25). The slopes pass
                // unchanged, because the tile's corner is a constant.
                const float fu = std::floor(at.x), fv = std::floor(at.y);
                // The first tile with matching numbers wins if two share them.
                for (const ImageSlot::Tile &t : slot.tiles)
                    if (float(t.u) == fu && float(t.v) == fv) {
                        tile = t.texture.get();
                        break;
                    }
                local.x = at.x - fu;
                local.y = at.y - fv;
            }
            if (slopes) {
                const Vec4 atSlope[2] = {du[in.a], dv[in.a]};
                // Not wrapped, unlike Image: a tile's edge would otherwise blend with its own
                // opposite edge.
                d = sampleImage(slot, plain(in.data), tile, local, at.z, false, false, atSlope, s);
            } else {
                d = sampleImage(slot, plain(in.data), tile, local, at.z, false, false);
            }
            break;
        }
        case TexOp::Triplanar: {
            const Triplanar &tri = triplanars[in.data];
            const Vec4 q = r[in.a];
            // The lower bound keeps the exponent finite, at most about 1000; at 1 the weights are
            // the plain sizes of the normal's axes.
            const float sharp = std::clamp(r[in.b].x, 1e-3f, 1.f);
            // Weights by the normal's axes, sharpened as the blend narrows.
            const float e = 1.f / sharp;
            // For a normal (0.8, 0.6, 0) a blend of 0.5 gives exponent 2 and weights 0.64, 0.36,
            // 0; a blend of 0.1 gives exponent 10 and about 0.107, 0.006, 0.
            const float w[3] = {std::pow(std::fabs(ctx.n.x), e), std::pow(std::fabs(ctx.n.y), e),
                                std::pow(std::fabs(ctx.n.z), e)};
            // Each axis is looked along, so its plane is made of the other two coordinates.
            const float plane[3][2] = {{q.z, q.y}, {q.x, q.z}, {q.x, q.y}};
            Vec3 c(0.f);
            float sum = 0;
            for (int k = 0; k < 3; ++k) {
                const Triplanar::Axis &axis = tri.axes[size_t(k)];
                const ImageSlot &slot = images[axis.image];
                // An axis without a texture adds nothing to `sum` either, so the others share its
                // weight and the result isn't darkened.
                if (!(w[k] > 0) || !slot.texture)
                    continue;
                // Turn the point in its plane by the axis's angle, then divide by the image's size
                // to count in repeats.
                const float a = plane[k][0], b = plane[k][1];
                const float u = (a * axis.cosAngle - b * axis.sinAngle) * axis.invWidth;
                const float v = (a * axis.sinAngle + b * axis.cosAngle) * axis.invHeight;
                const vyrColor t = slot.texture->sample(u, v, ctx.footprint, true, true);
                c += adjust(slot, Vec3(t.r, t.g, t.b)) * w[k];
                sum += w[k];
            }
            // Dividing by the sum makes the weights add up to 1. If no axis contributed, the first
            // one's default colour stands in, with w 0.
            if (sum > 0) {
                c = c * (1.f / sum);
                d = Vec4(c.x, c.y, c.z, 1.f);
            } else {
                const ImageSlot &slot = images[tri.axes[0].image];
                d = Vec4(slot.defaultColor.x, slot.defaultColor.y, slot.defaultColor.z, 0.f);
            }
            break;
        }
        case TexOp::Matcap: {
            // The view-space normal: as still as the normal along the surface.
            const ImageSlot &slot = images[in.data];
            // A view normal's components, -1 to 1, are moved to 0 to 1, so a normal facing the
            // viewer reads the image's middle. The w of 1 marks it covered.
            const Vec4 at(0.5f + 0.5f * ctx.view.x, 0.5f + 0.5f * ctx.view.y, 0.f, 1.f);
            d = sampleImage(slot, plain(in.data), slot.texture.get(), at, 0.f, false, false);
            break;
        }
        case TexOp::Multiply: {
            const Vec4 a = r[in.a], b = r[in.b];
            d = times(a, b);
            // The product rule, on w like the colour; it uses the copies a and b, as d may have
            // replaced one of them.
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 *ds = i == 0 ? du : dv;
                s[i] = plus(times(ds[in.a], b), times(a, ds[in.b]));
            }
            break;
        }
        case TexOp::Add: {
            const Vec4 a = r[in.a], b = r[in.b];
            d = plus(a, b);
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 *ds = i == 0 ? du : dv;
                s[i] = plus(ds[in.a], ds[in.b]);
            }
            break;
        }
        case TexOp::Mix: {
            const Vec4 a = r[in.a], b = r[in.b];
            // The weight is c's x and isn't clamped: 1.5 goes past b.
            const float t = r[in.c].x;
            const Vec4 ba = plus(b, times(a, -1.f));
            d = plus(a, times(ba, t));
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 *ds = i == 0 ? du : dv;
                // Three parts: a's slope by 1 - t, b's by t, and the weight's own slope times b -
                // a.
                s[i] = plus(plus(times(ds[in.a], 1.f - t), times(ds[in.b], t)), times(ba, ds[in.c].x));
            }
            break;
        }
        case TexOp::Scale: {
            const Vec4 a = r[in.a];
            const float k = constants[in.data].x;
            // Only the colour is scaled; w, the coverage, passes through.
            d = Vec4(a.x * k, a.y * k, a.z * k, a.w);
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 &da = (i == 0 ? du : dv)[in.a];
                s[i] = Vec4(da.x * k, da.y * k, da.z * k, da.w);
            }
            break;
        }
        case TexOp::Luminance: {
            d = luminance4(r[in.a]);
            if (slopes) {
                s[0] = luminance4(du[in.a]);
                s[1] = luminance4(dv[in.a]);
            }
            break;
        }
        case TexOp::Channel: {
            const Vec4 a = r[in.a];
            // The constant's x picks 0 to 3 for x, y, z, w, and other numbers the luminance. Each
            // choice is linear, so the same pick serves the slopes.
            const int c = int(constants[in.data].x);
            auto pick = [c](const Vec4 &v) {
                return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : c == 3 ? v.w : luminance(v.rgb());
            };
            const float v = pick(a);
            d = Vec4(v, v, v, 1.f);
            for (int i = 0; slopes && i < 2; ++i) {
                const float dc = pick((i == 0 ? du : dv)[in.a]);
                s[i] = Vec4(dc, dc, dc, 0.f);
            }
            break;
        }
        case TexOp::Invert: {
            const Vec4 a = r[in.a];
            d = Vec4(1.f - a.x, 1.f - a.y, 1.f - a.z, a.w);
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 &da = (i == 0 ? du : dv)[in.a];
                s[i] = Vec4(-da.x, -da.y, -da.z, da.w);
            }
            break;
        }
        case TexOp::Backside: {
            // Both sides have been computed by now; this only chooses, and the slopes must come
            // from the same register as the value.
            const uint8_t from = ctx.back ? in.b : in.a;
            d = r[from];
            if (slopes) {
                s[0] = du[from];
                s[1] = dv[from];
            }
            break;
        }
        // No slope rule: slopeCone() reports such a program as unruled, and plan() then asks for
        // no slopes.
        case TexOp::Procedural: d = evalProcedural(procedurals[in.data], r[in.a], ctx); break;
        case TexOp::Overlay: {
            const Vec4 a = r[in.a], b = r[in.b];
            // a chooses the branch. A b of 0.5 leaves a as it is; with b = 0.8, a = 0.25 becomes
            // 0.4 and a = 0.75 becomes 0.9. The branches meet at x = 0.5, where both give y.
            auto over = [](float x, float y) { return x < 0.5f ? 2.f * x * y : 1.f - 2.f * (1.f - x) * (1.f - y); };
            d = Vec4(over(a.x, b.x), over(a.y, b.y), over(a.z, b.z), a.w);
            // The product rule on whichever branch `over` took, so the two tests of x must stay
            // the same.
            auto slope = [](float x, float y, float dx, float dy) {
                return x < 0.5f ? 2.f * (dx * y + x * dy) : 2.f * (dx * (1.f - y) + (1.f - x) * dy);
            };
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 *ds = i == 0 ? du : dv;
                const Vec4 &da = ds[in.a], &db = ds[in.b];
                s[i] = Vec4(slope(a.x, b.x, da.x, db.x), slope(a.y, b.y, da.y, db.y), slope(a.z, b.z, da.z, db.z),
                            da.w);
            }
            break;
        }
        case TexOp::VertexColor: d = ctx.color; break;
        case TexOp::Cover: {
            const Vec4 a = r[in.a];
            // b's x becomes the coverage of a's colour, and its slope follows it into w.
            d = Vec4(a.x, a.y, a.z, r[in.b].x);
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 *ds = i == 0 ? du : dv;
                s[i] = Vec4(ds[in.a].x, ds[in.a].y, ds[in.a].z, ds[in.b].x);
            }
            break;
        }
        case TexOp::RayMask: {
            // Camera rays take a, bounces b, and other kinds c.
            const uint8_t from = ctx.ray == RayKind::Camera ? in.a : ctx.ray == RayKind::Bounce ? in.b : in.c;
            d = r[from];
            if (slopes) {
                s[0] = du[from];
                s[1] = dv[from];
            }
            break;
        }
        case TexOp::Over: {
            // a over b: a's alpha says how much of it covers.
            const Vec4 a = r[in.a], b = r[in.b];
            const float t = std::clamp(a.w, 0.f, 1.f);
            // With a.w 0.25 and b.w 0.5 the colour is a quarter a, and the coverage 0.25 + 0.5 *
            // 0.75 = 0.625.
            d = Vec4(b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t, b.z + (a.z - b.z) * t, t + b.w * (1.f - t));
            for (int i = 0; slopes && i < 2; ++i) {
                const Vec4 *ds = i == 0 ? du : dv;
                const Vec4 &da = ds[in.a], &db = ds[in.b];
                // At or beyond 0 and 1 the clamp holds t still, so it has no slope there.
                const float dt = a.w > 0.f && a.w < 1.f ? da.w : 0.f;
                const Vec4 ab = plus(a, times(b, -1.f));
                s[i] = plus(plus(times(da, t), times(db, 1.f - t)), times(ab, dt));
                // Replaces the w from the line above: coverage is t + b.w * (1 - t), not a mix of
                // the two w's.
                s[i].w = dt + db.w * (1.f - t) - b.w * dt;
            }
            break;
        }
        }
        if (slopes) {
            du[in.dst] = s[0];
            dv[in.dst] = s[1];
        }
    }
}

void TextureProgram::run(const std::vector<TexInstr> &program, const TexelContext &ctx, Vec4 *r) const
{
    execute<false>(program, ctx, r, nullptr, 0, nullptr, nullptr);
}

// `mask` is meant to be a closed set like plan()'s slopes. du and dv are written only for its
// registers; the rest keep whatever they held.
void TextureProgram::runWithSlopes(bool bump, const TexelContext &ctx, const Vec3 &dpdu, const Vec3 &dpdv,
                                   uint64_t mask, Vec4 *regs, Vec4 *du, Vec4 *dv) const
{
    const Vec3 dp[2] = {dpdu, dpdv};
    execute<true>(bump ? bumpCode : code, ctx, regs, dp, mask, du, dv);
}

float TextureProgram::height(const TexelContext &ctx, Vec4 *regs) const
{
    // With no bump output the program isn't run, and the registers are left alone.
    const uint8_t out = output[size_t(TexInput::Bump)];
    if (out == kConstant)
        return 0.f;
    run(bumpCode, ctx, regs);
    return regs[out].x;
}

std::vector<std::shared_ptr<const Texture>> TextureProgram::textures() const
{
    // The list shares ownership, skips empty slots, and names a texture again for each slot or
    // tile that uses it.
    std::vector<std::shared_ptr<const Texture>> out;
    for (const ImageSlot &slot : images) {
        if (slot.texture)
            out.push_back(slot.texture);
        for (const ImageSlot::Tile &t : slot.tiles)
            if (t.texture)
                out.push_back(t.texture);
    }
    return out;
}

namespace {

// How many of an operation's registers a, b, c it reads.
int operands(TexOp op)
{
    // This has to agree with what execute() reads: valid() checks just this many registers, and
    // slopeCone() follows just these. Registers count from a, so an operation reading one reads a.
    switch (op) {
    case TexOp::Image:
    case TexOp::Tiled:
    case TexOp::Scale:
    case TexOp::Luminance:
    case TexOp::Channel:
    case TexOp::Invert:
    case TexOp::Procedural: return 1;
    case TexOp::Triplanar:
    case TexOp::Multiply:
    case TexOp::Add:
    case TexOp::Backside:
    case TexOp::Over:
    case TexOp::Overlay:
    case TexOp::Cover: return 2;
    case TexOp::Mix:
    case TexOp::RayMask: return 3;
    // These read the hit or the tables, and no register.
    default: return 0;
    }
}

// A shift by 64 or more is undefined, so a register past the mask has no bit and gets no slopes.
uint64_t bit(uint8_t reg) { return reg < 64 ? uint64_t(1) << reg : 0; }

uint64_t operandBits(const TexInstr &in)
{
    const int n = operands(in.op);
    return (n > 0 ? bit(in.a) : 0) | (n > 1 ? bit(in.b) : 0) | (n > 2 ? bit(in.c) : 0);
}

// The registers `out` is made of in `code`, and whether each of their
// operations has a slope rule; every operation writing one of them reads
// registers of the set too.
uint64_t slopeCone(const TextureProgram &program, const std::vector<TexInstr> &code, uint8_t out, bool &ruled)
{
    uint64_t mask = bit(out);
    ruled = true;
    // Backwards, so that an instruction's operands are in the mask before the walk reaches the
    // instructions that wrote them.
    for (size_t i = code.size(); i-- > 0;) {
        const TexInstr &in = code[i];
        if (!(mask & bit(in.dst)))
            continue;
        mask |= operandBits(in);
        // execute() leaves zero slopes for these though their values may vary, so one of them on
        // the way rules the whole cone out.
        if (in.op == TexOp::Triplanar || in.op == TexOp::Procedural || in.op == TexOp::VertexColor)
            ruled = false;
        if ((in.op == TexOp::Image || in.op == TexOp::Tiled) && in.data < program.images.size()) {
            // Data read back to its encoded values, or a coverage.
            const ImageSlot &slot = program.images[in.data];
            // A tiled slot's pixels are in its tiles, so a single tile with alpha is enough.
            bool alpha = slot.texture && slot.texture->hasAlpha();
            for (const ImageSlot::Tile &t : slot.tiles)
                alpha |= t.texture && t.texture->hasAlpha();
            if (slot.raw || alpha)
                ruled = false;
        }
    }
    // A register can be written more than once. If r3 is made from r1 and a later instruction
    // writes r1 from r2, the walk passed that one before r1 was wanted; execute() would still
    // compute its slopes, so r2 has to join. Such late writes don't feed `out`, so `ruled` stays.
    // The loop ends because the mask only grows.
    for (bool grew = true; grew;) {
        grew = false;
        for (const TexInstr &in : code)
            if ((mask & bit(in.dst)) && (operandBits(in) & ~mask)) {
                mask |= operandBits(in);
                grew = true;
            }
    }
    return mask;
}

}  // namespace

TexturePlan TextureProgram::plan() const
{
    TexturePlan p;
    for (const std::vector<TexInstr> *list : {&code, &bumpCode})
        for (const TexInstr &in : *list) {
            // A gradient may run along the facing ratio.
            p.view |= in.op == TexOp::Matcap || in.op == TexOp::Procedural;
            p.back |= in.op == TexOp::Backside;
            p.color |= in.op == TexOp::VertexColor;
            // Procedurals may trace from the hit (curvature, occlusion).
            p.position |= in.op == TexOp::Position || in.op == TexOp::Place3D || in.op == TexOp::Procedural;
            // An index beyond the table is passed over, so this doesn't rely on valid() having
            // been called.
            if (in.op == TexOp::Place2D && in.data < placements.size()) {
                const Projection projection = placements[in.data].projection;
                p.back |= !placements[in.data].twoSided;
                p.uvPerUnit |= projection == Projection::Uv;
                p.position |= projection != Projection::Uv;
                p.screen |= projection == Projection::Camera;
            }
        }
    // The adjustments depend on the slot alone, so one test here serves each later look-up; the
    // mask has room for 64 images.
    for (size_t i = 0; i < images.size() && i < 64; ++i)
        if (unadjusted(images[i]))
            p.plainImages |= uint64_t(1) << i;
    for (int i = 0; i < kTexInputs; ++i)
        p.beyondColour |= i != int(TexInput::BaseColor) && i != int(TexInput::Bump) && i != int(TexInput::Normal) &&
                          output[size_t(i)] != kConstant;
    const uint8_t out = output[size_t(TexInput::Bump)];
    if (out != kConstant) {
        // With bumpCentre set, the height at the hit is a register of the main program, and its
        // slopes are followed there instead of in the bump list.
        p.inMain = bumpCentre != kConstant;
        bool ruled = false;
        const uint64_t mask = p.inMain ? slopeCone(*this, code, bumpCentre, ruled) : slopeCone(*this, bumpCode, out, ruled);
        // One operation without a rule drops the whole mask, as a partial slope would be wrong.
        p.slopes = ruled ? mask : 0;
    }
    return p;
}

bool TextureProgram::valid() const
{
    // Each list starts with no register written, so one can't count on what the other left behind.
    auto check = [&](const std::vector<TexInstr> &program, std::array<bool, kRegisters> &written) {
        for (const TexInstr &in : program) {
            if (in.dst >= kRegisters)
                return false;
            auto reads = [&](uint8_t reg) { return reg < kRegisters && written[reg]; };
            switch (in.op) {
            case TexOp::Constant:
            case TexOp::Scale:
            case TexOp::Channel:
                // For these, data is an index into the constants; the cases below check it against
                // the table their operation reads.
                if (in.data >= constants.size())
                    return false;
                break;
            case TexOp::Place2D:
                if (in.data >= placements.size())
                    return false;
                break;
            case TexOp::Place3D:
                if (in.data >= placements3d.size())
                    return false;
                break;
            case TexOp::Procedural:
                if (in.data >= procedurals.size())
                    return false;
                break;
            case TexOp::Image:
            case TexOp::Tiled:
            case TexOp::Matcap:
                if (in.data >= images.size())
                    return false;
                break;
            case TexOp::Triplanar:
                if (in.data >= triplanars.size())
                    return false;
                // The axes hold image indices of their own, which execute() uses unchecked.
                for (const Triplanar::Axis &axis : triplanars[in.data].axes)
                    if (axis.image >= images.size())
                        return false;
                break;
            default: break;
            }
            const int n = operands(in.op);
            if ((n > 0 && !reads(in.a)) || (n > 1 && !reads(in.b)) || (n > 2 && !reads(in.c)))
                return false;
            // Marked after the operands are checked, so an instruction can't pass by reading its
            // own result.
            written[in.dst] = true;
        }
        return true;
    };
    std::array<bool, kRegisters> main{}, bump{};
    if (!check(code, main) || !check(bumpCode, bump))
        return false;
    // The height at the hit is read from the main program's registers, so it must be written
    // there.
    if (bumpCentre != kConstant && (bumpCentre >= kRegisters || !main[bumpCentre]))
        return false;
    // The bump output belongs to the bump list and the others to the main one; kConstant stands
    // for an input without a register.
    for (int i = 0; i < kTexInputs; ++i) {
        const uint8_t o = output[size_t(i)];
        if (o != kConstant && (o >= kRegisters || !(i == int(TexInput::Bump) ? bump[o] : main[o])))
            return false;
    }
    for (uint8_t layer : layers)
        if (layer != kConstant && (layer >= kRegisters || !main[layer]))
            return false;
    return true;
}

}  // namespace vyr::pt

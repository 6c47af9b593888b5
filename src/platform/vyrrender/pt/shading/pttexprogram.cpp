#include "vyrrender/pt/shading/pttexprogram.h"

#include <algorithm>
#include <cmath>

namespace vyr::pt {

namespace {

constexpr float kInvTwoPi = 0.5f * kInvPi;

Vec3 transformPoint(const std::array<float, 12> &m, const Vec3 &p)
{
    return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
            p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

Vec3 transformDirection(const std::array<float, 12> &m, const Vec3 &d)
{
    return {d.x * m[0] + d.y * m[3] + d.z * m[6], d.x * m[1] + d.y * m[4] + d.z * m[7],
            d.x * m[2] + d.y * m[5] + d.z * m[8]};
}

// Into one repeat: wrapped, or clamped; `inside` false where a clip cuts.
float fold(float t, bool repeat, bool clip, bool &inside)
{
    if (clip && !(t >= 0.f && t <= 1.f))
        inside = false;
    if (repeat)
        return t - std::floor(t);
    return std::clamp(t, 0.f, 1.f);
}

float linearToSrgb(float v)
{
    v = std::clamp(v, 0.f, 1.f);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
}

Vec3 adjust(const ImageSlot &slot, const Vec3 &texel)
{
    Vec3 c = (texel - Vec3(0.5f)) * slot.contrast + Vec3(0.5f);
    c = c * slot.gain + Vec3(slot.bias);
    c = vmax(c, Vec3(0.f));
    if (slot.gamma != 1.f && slot.gamma > 0.f) {
        const float e = 1.f / slot.gamma;
        c = Vec3(std::pow(c.x, e), std::pow(c.y, e), std::pow(c.z, e));
    }
    return c * slot.colorScale;
}

// The footprint in repeats of a placement's texture, from the hit's.
float repeatsFootprint(const Placement2D &pl, const TexelContext &ctx)
{
    const float scale = pl.footprintScale;
    const float units = pl.projection == Projection::Uv ? ctx.footprint * ctx.uvPerUnit : ctx.footprint;
    return units * scale;
}

Vec4 sampleImage(const ImageSlot &slot, const Texture *texture, const Vec4 &at, float footprint, bool wrapU,
                 bool wrapV)
{
    if (!texture || !(at.w > 0.f))
        return Vec4(slot.defaultColor.x, slot.defaultColor.y, slot.defaultColor.z, 0.f);
    const vyrColor t = texture->sample(at.x, at.y, footprint, wrapU, wrapV);
    Vec3 texel(t.r, t.g, t.b);
    if (slot.raw && texture->srgb)
        texel = Vec3(linearToSrgb(texel.x), linearToSrgb(texel.y), linearToSrgb(texel.z));
    const Vec3 c = adjust(slot, texel);
    return Vec4(c.x, c.y, c.z, 1.f);
}

}  // namespace

Vec4 placeCoordinates(const Placement2D &pl, const TexelContext &ctx)
{
    // Centred on the texture's middle: the mesh's coordinates about (0.5,
    // 0.5), the others about the projection's origin.
    float su = ctx.u - 0.5f, sv = ctx.v - 0.5f;
    if (pl.uvCorner) {
        su = ctx.u;
        sv = ctx.v;
    }
    if (pl.projection != Projection::Uv) {
        const Vec3 q = transformPoint(pl.toProjection, ctx.p);
        switch (pl.projection) {
        case Projection::Planar:
            su = q.x;
            sv = q.y;
            break;
        case Projection::Box: {
            // The face of the box whose axis the normal is closest to, read
            // the right way round from outside.
            const Vec3 n = transformDirection(pl.toProjection, ctx.n);
            const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
            if (ax >= ay && ax >= az) {
                su = n.x > 0 ? -q.z : q.z;
                sv = q.y;
            } else if (ay >= az) {
                su = q.x;
                sv = n.y > 0 ? -q.z : q.z;
            } else {
                su = n.z > 0 ? q.x : -q.x;
                sv = q.y;
            }
            break;
        }
        case Projection::Cylinder:
            // Arc length around +y at the cylinder's radius, and height.
            su = std::atan2(q.x, q.z) * pl.radius;
            sv = q.y;
            break;
        case Projection::Sphere: {
            const float r = length(q);
            su = std::atan2(q.x, q.z) * kInvTwoPi;
            sv = r > 0 ? std::asin(std::clamp(q.y / r, -1.f, 1.f)) * kInvPi : 0.f;
            break;
        }
        case Projection::Camera:
        case Projection::Uv: break;
        }
    }
    const std::array<float, 6> &m = pl.affine;
    float a = m[0] * su + m[1] * sv + m[2];
    float b = m[3] * su + m[4] * sv + m[5];
    bool inside = std::isfinite(a) && std::isfinite(b) && (pl.twoSided || !ctx.back);
    if (!inside)
        return Vec4(0.f, 0.f, 0.f, 0.f);
    if (!pl.unfolded) {
        a = fold(a, pl.repeatU, pl.clipU, inside);
        b = fold(b, pl.repeatV, pl.clipV, inside);
    }
    return Vec4(a, b, 0.f, inside ? 1.f : 0.f);
}

void TextureProgram::run(const std::vector<TexInstr> &program, const TexelContext &ctx, Vec4 *r) const
{
    for (const TexInstr &in : program) {
        Vec4 &d = r[in.dst];
        switch (in.op) {
        case TexOp::Constant: d = constants[in.data]; break;
        case TexOp::Coordinates: d = Vec4(ctx.u, ctx.v, 0.f, 1.f); break;
        case TexOp::Position: d = Vec4(ctx.p.x, ctx.p.y, ctx.p.z, 1.f); break;
        case TexOp::Place2D: {
            const Placement2D &pl = placements[in.data];
            d = placeCoordinates(pl, ctx);
            // The footprint rides along in z for the image that reads it.
            d.z = repeatsFootprint(pl, ctx);
            break;
        }
        case TexOp::Place3D: {
            const Vec3 q = transformPoint(placements3d[in.data].toTexture, ctx.p);
            d = Vec4(q.x, q.y, q.z, 1.f);
            break;
        }
        case TexOp::Image: {
            const ImageSlot &slot = images[in.data];
            const Vec4 at = r[in.a];
            d = sampleImage(slot, slot.texture.get(), at, at.z, true, true);
            break;
        }
        case TexOp::Tiled: {
            // UDIM: tile (floor u, floor v) of the unfolded coordinates in
            // a.x, a.y; the texel within it from the fraction.
            const ImageSlot &slot = images[in.data];
            const Vec4 at = r[in.a];
            const Texture *tile = nullptr;
            Vec4 local = at;
            if (at.w > 0.f && std::isfinite(at.x) && std::isfinite(at.y)) {
                const float fu = std::floor(at.x), fv = std::floor(at.y);
                for (const ImageSlot::Tile &t : slot.tiles)
                    if (float(t.u) == fu && float(t.v) == fv) {
                        tile = t.texture.get();
                        break;
                    }
                local.x = at.x - fu;
                local.y = at.y - fv;
            }
            d = sampleImage(slot, tile, local, at.z, false, false);
            break;
        }
        case TexOp::Triplanar: {
            const ImageSlot &slot = images[in.data];
            const Vec4 q = r[in.a];
            const float sharp = std::clamp(r[in.b].x, 1e-3f, 1.f);
            // Weights by the normal's axes, sharpened as the blend narrows.
            const float e = 1.f / sharp;
            const float wx = std::pow(std::fabs(ctx.n.x), e), wy = std::pow(std::fabs(ctx.n.y), e),
                        wz = std::pow(std::fabs(ctx.n.z), e);
            const float sum = wx + wy + wz;
            Vec3 c(0.f);
            if (sum > 0 && slot.texture) {
                auto at = [&](float a, float b) {
                    const vyrColor t = slot.texture->sample(a, b, ctx.footprint, true, true);
                    return Vec3(t.r, t.g, t.b);
                };
                c = (at(q.z, q.y) * wx + at(q.x, q.z) * wy + at(q.x, q.y) * wz) * (1.f / sum);
                c = adjust(slot, c);
                d = Vec4(c.x, c.y, c.z, 1.f);
            } else {
                d = Vec4(slot.defaultColor.x, slot.defaultColor.y, slot.defaultColor.z, 0.f);
            }
            break;
        }
        case TexOp::Matcap: {
            const ImageSlot &slot = images[in.data];
            const Vec4 at(0.5f + 0.5f * ctx.view.x, 0.5f + 0.5f * ctx.view.y, 0.f, 1.f);
            d = sampleImage(slot, slot.texture.get(), at, 0.f, false, false);
            break;
        }
        case TexOp::Multiply: {
            const Vec4 a = r[in.a], b = r[in.b];
            d = Vec4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
            break;
        }
        case TexOp::Add: {
            const Vec4 a = r[in.a], b = r[in.b];
            d = Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
            break;
        }
        case TexOp::Mix: {
            const Vec4 a = r[in.a], b = r[in.b];
            const float t = r[in.c].x;
            d = Vec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
            break;
        }
        case TexOp::Scale: {
            const Vec4 a = r[in.a];
            const float s = constants[in.data].x;
            d = Vec4(a.x * s, a.y * s, a.z * s, a.w);
            break;
        }
        case TexOp::Luminance: {
            const Vec4 a = r[in.a];
            const float l = luminance(a.rgb());
            d = Vec4(l, l, l, a.w);
            break;
        }
        case TexOp::Channel: {
            const Vec4 a = r[in.a];
            const int c = int(constants[in.data].x);
            const float v = c == 0 ? a.x : c == 1 ? a.y : c == 2 ? a.z : c == 3 ? a.w : luminance(a.rgb());
            d = Vec4(v, v, v, 1.f);
            break;
        }
        case TexOp::Invert: {
            const Vec4 a = r[in.a];
            d = Vec4(1.f - a.x, 1.f - a.y, 1.f - a.z, a.w);
            break;
        }
        case TexOp::Backside: d = ctx.back ? r[in.b] : r[in.a]; break;
        case TexOp::Procedural: d = evalProcedural(procedurals[in.data], r[in.a], ctx); break;
        case TexOp::Overlay: {
            const Vec4 a = r[in.a], b = r[in.b];
            auto over = [](float x, float y) { return x < 0.5f ? 2.f * x * y : 1.f - 2.f * (1.f - x) * (1.f - y); };
            d = Vec4(over(a.x, b.x), over(a.y, b.y), over(a.z, b.z), a.w);
            break;
        }
        case TexOp::Over: {
            // a over b: a's alpha says how much of it covers.
            const Vec4 a = r[in.a], b = r[in.b];
            const float t = std::clamp(a.w, 0.f, 1.f);
            d = Vec4(b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t, b.z + (a.z - b.z) * t, t + b.w * (1.f - t));
            break;
        }
        }
    }
}

float TextureProgram::height(const TexelContext &ctx, Vec4 *regs) const
{
    const uint8_t out = output[size_t(TexInput::Bump)];
    if (out == kConstant)
        return 0.f;
    run(bumpCode, ctx, regs);
    return regs[out].x;
}

std::vector<std::shared_ptr<const Texture>> TextureProgram::textures() const
{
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

bool TextureProgram::valid() const
{
    auto check = [&](const std::vector<TexInstr> &program, std::array<bool, kRegisters> &written) {
        for (const TexInstr &in : program) {
            if (in.dst >= kRegisters)
                return false;
            auto reads = [&](uint8_t reg) { return reg < kRegisters && written[reg]; };
            switch (in.op) {
            case TexOp::Constant:
            case TexOp::Scale:
            case TexOp::Channel:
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
            case TexOp::Triplanar:
            case TexOp::Matcap:
                if (in.data >= images.size())
                    return false;
                break;
            default: break;
            }
            switch (in.op) {
            case TexOp::Image:
            case TexOp::Tiled:
            case TexOp::Scale:
            case TexOp::Luminance:
            case TexOp::Channel:
            case TexOp::Invert:
            case TexOp::Procedural:
                if (!reads(in.a))
                    return false;
                break;
            case TexOp::Triplanar:
            case TexOp::Multiply:
            case TexOp::Add:
            case TexOp::Backside:
            case TexOp::Over:
            case TexOp::Overlay:
                if (!reads(in.a) || !reads(in.b))
                    return false;
                break;
            case TexOp::Mix:
                if (!reads(in.a) || !reads(in.b) || !reads(in.c))
                    return false;
                break;
            default: break;
            }
            written[in.dst] = true;
        }
        return true;
    };
    std::array<bool, kRegisters> main{}, bump{};
    if (!check(code, main) || !check(bumpCode, bump))
        return false;
    if (bumpCentre != kConstant && (bumpCentre >= kRegisters || !main[bumpCentre]))
        return false;
    for (int i = 0; i < kTexInputs; ++i) {
        const uint8_t o = output[size_t(i)];
        if (o != kConstant && (o >= kRegisters || !(i == int(TexInput::Bump) ? bump[o] : main[o])))
            return false;
    }
    return true;
}

}  // namespace vyr::pt

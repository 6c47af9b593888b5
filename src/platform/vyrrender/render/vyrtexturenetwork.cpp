/*
 * Turns the texture shaders behind a material's parameters into one register program for the path
 * tracer. Linking or driving a parameter walks its shader graph, appends instructions to the main
 * or the bump code, pools images, placements and constants beside them, and records the register
 * the value ends in. Fading, scaling, layering and masking rework such recorded registers, so they
 * come after the drive they alter. A cycle, too deep a graph or too many registers refuses the
 * whole network, and finishing it then gives null; a shader that merely computes nothing gives -1
 * and its parameter keeps its constant.
 */
#include "vyrrender/render/vyrtexturenetwork.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/render/vyrshadervalues.h"
#include "vyrrender/render/vyrtextureprocedural.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"

using namespace vyr_values;
using vyr::pt::ImageSlot;
using vyr::pt::Placement2D;
using vyr::pt::Projection;
using vyr::pt::TexInput;
using vyr::pt::TexInstr;
using vyr::pt::TexOp;
using vyr::pt::TextureProgram;
using vyr::pt::Vec4;

namespace {

// Shaders nested deeper than this in one network refuse it.
constexpr int kMaxDepth = 32;
// Radians in a degree.
constexpr float kDegree = 3.14159265358979f / 180.f;

// Scalar inputs, Bump among them. drive() reduces a colour result to its luminance for these and
// keeps all channels for the four named here.
bool isFloatInput(TexInput input)
{
    return input != TexInput::BaseColor && input != TexInput::SpecularColor && input != TexInput::Emission &&
           input != TexInput::Normal;
}

// An empty string stands for a missing definition or name, so callers can compare the result
// without a null test.
const char *typeOf(const vyrShader *shader)
{
    const vyrShader_definition *def = vyr_shader_definition(shader);
    return def && def->name ? def->name : "";
}

// For values used as divisors or sizes: zero, negative, infinite and NaN input all give the
// fallback.
float positiveOr(float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

// Object space to projection space in the tracer's 3x4 rows.
std::array<float, 12> rows3x4(const vyrMatrix &m)
{
    // Takes the first three of each group of four matrix elements; the translation (12 to 14)
    // lands in the last three places. An element that is not finite falls back to the identity's,
    // 1 at places 0, 4 and 8 and 0 elsewhere, so one bad number does not spoil the others.
    std::array<float, 12> out{};
    const int from[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int i = 0; i < 12; ++i) {
        const double v = m.m[from[i]];
        out[size_t(i)] = std::isfinite(v) ? float(v) : (i == 0 || i == 4 || i == 8 ? 1.f : 0.f);
    }
    return out;
}

// The affine map c -> diag(k) R (c - shift) + 0.5 of the centred
// projection coordinates c: shifted, turned by `angle` degrees, divided by
// the size of a repeat (negative sizes mirror), the texture's middle at the
// projection's origin.
std::array<float, 6> affine(float sizeU, float sizeV, float angle, float shiftU, float shiftV)
{
    // Both sizes must be nonzero, which the callers see to before the division below. With sizes 2
    // and 1, no angle and shiftU 1, a0 is 0.5 and the offset 0.5 - 0.5 * 1 = 0, so the coordinate
    // 1 lands on 0.5, the texture's middle.
    const float c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
    const float ku = 1.f / sizeU, kv = 1.f / sizeV;
    const float a0 = ku * c, a1 = -ku * s, a3 = kv * s, a4 = kv * c;
    return {a0, a1, 0.5f - a0 * shiftU - a1 * shiftV, a3, a4, 0.5f - a3 * shiftU - a4 * shiftV};
}

// Columns (m0, m3) and (m1, m4) are how far the texture coordinates move for a unit step along
// each input axis; the longer one is taken. Repeats of 0.5 by 2 without a turn give columns of
// length 2 and 0.5, hence 2. The offsets m2 and m5 play no part.
float footprintScale(const std::array<float, 6> &m)
{
    return std::max(std::hypot(m[0], m[3]), std::hypot(m[1], m[4]));
}

// The image textures on the current 2D mapping and on the legacy one.
constexpr const char *kCurrentImages[] = {"__texture", "texture2_rgb", "texture2_rgba"};
// Shaders named here read the short entries ("project", "scale_u", "shift_u"), not the "uv_" ones,
// and take "color_scale" as their gain.
constexpr const char *kLegacyImages[] = {"__texture_map", "texture_rgb", "texture_rgba", "texture_normalmap_normal",
                                         "texture_bumpmap_normal"};

// The array's length is deduced from the argument, so a name added to a list needs no count
// changed elsewhere.
template <size_t N> bool isOneOf(const char *name, const char *const (&names)[N])
{
    for (const char *n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

// The shader holding a current 2D mapping's entries: the mapping node its
// "uv_shader" names, or itself.
const vyrShader *mappingOf(const vyrShader *shader)
{
    // A "uv_shader" link to anything but a mapping2d is ignored and the shader's own entries
    // count.
    if (const vyrShader *node = shaderOf(shader, "uv_shader"); node && vyr_shader_is(node, "mapping2d"))
        return node;
    return shader;
}

// The mapping's switches: packed as the mapping writes them; a shader that
// never had them written (0) keeps its separate ones.
int mappingFlags(const vyrShader *mapping)
{
    // Bit n of the result is kSwitches[n]: 1 and 2 flip, 4 and 8 repeat, 16 is two-sided, 32 locks
    // the aspect, 64 sizes by DPI, 128 and 256 clip. The order has to match the packed "uv_flags"
    // and the masks tested in map2d() and sizedByImage().
    int flags = intOf(mapping, "uv_flags", 0);
    if (flags == 0) {
        static constexpr const char *kSwitches[] = {"uv_flip_u",     "uv_flip_v",   "uv_repeat_u",
                                                    "uv_repeat_v",   "uv_two_sided", "uv_lock_aspect",
                                                    "uv_use_dpi",    "uv_clip_u",   "uv_clip_v"};
        // A shader with none of the switches set ends up with 4 + 8 + 16 + 32 = 60: repeating both
        // ways, two-sided, aspect locked.
        static constexpr int kDefaults[] = {0, 0, 1, 1, 1, 1, 0, 0, 0};
        for (int bit = 0; bit < 9; ++bit)
            flags |= (intOf(mapping, kSwitches[bit], kDefaults[bit]) != 0 ? 1 : 0) << bit;
    }
    return flags;
}

// Whether the current mapping sizes a repeat by its image's pixels and DPI.
bool sizedByImage(const vyrShader *mapping)
{
    // Has to stay the same test as in map2d(): vyr_texture_placement() loads the image only where
    // this says its size will be read.
    return (mappingFlags(mapping) & 64) && intOf(mapping, "uv_projection", 4) < 3;
}

// Current 2D mapping (the "uv_" entries, or those of the mapping node its
// "uv_shader" names).
Placement2D map2d(const vyrShader *shader, const vyr::pt::Texture *image)
{
    // From here on the entries come from the mapping node where there is one, so nothing below may
    // expect the texture shader's own parameters.
    shader = mappingOf(shader);
    Placement2D p;
    // The stored number is cast straight to Projection, so 0 to 5 must keep the enum's order;
    // anything else becomes Uv.
    const int projection = intOf(shader, "uv_projection", 4);
    p.projection = projection >= 0 && projection <= 5 ? Projection(projection) : Projection::Uv;
    p.toProjection = rows3x4(matrixOf(shader, "uv_transform") * matrixOf(shader, "transform_obj_to_uv"));
    const int flags = mappingFlags(shader);
    // Projections 0 to 2 measure a repeat in object units, where an image's physical size has a
    // meaning; the others keep the scales given.
    const bool worldSized = projection < 3;
    float su = positiveOr(floatOf(shader, "uv_scale_u", 1.f), 1.f);
    float sv = positiveOr(floatOf(shader, "uv_scale_v", 1.f), 1.f);
    // Without a valid image the scales read above stay in force, so a missing file still gets a
    // usable placement.
    if ((flags & 64) && worldSized && image && image->valid()) {
        // The image's own size from its pixels at the mapping's DPI.
        const float dpi = positiveOr(floatOf(shader, "uv_dpi", 72.f), 72.f);
        // Pixels over DPI are inches, and 0.0254 makes them metres: 720 pixels at 72 DPI are 10
        // inches, a repeat of 0.254.
        su = float(image->width) * 0.0254f / dpi;
        sv = float(image->height) * 0.0254f / dpi;
    }
    // Sizes of one repeat: object units for the planar, box and cylinder
    // projections, texture units (of the mesh, the sphere, the frame) else.
    p.affine = affine((flags & 1) ? -su : su, (flags & 2) ? -sv : sv, floatOf(shader, "uv_angle", 0.f),
                      floatOf(shader, "uv_shift_u", 0.f), floatOf(shader, "uv_shift_v", 0.f));
    // Taken from the finished affine map, so it already holds the DPI size, the flips and the
    // turn.
    p.footprintScale = footprintScale(p.affine);
    p.repeatU = flags & 4;
    p.repeatV = flags & 8;
    p.twoSided = flags & 16;
    p.clipU = flags & 128;
    p.clipV = flags & 256;
    p.radius = positiveOr(floatOf(shader, "uv_unit_u", 1.f), 1.f);
    return p;
}

// Legacy placement (the image map's short entries, the 2D textures' "uvmap_" ones): the image's (s, t) from the
// projection, then shifted, turned about the image's middle and divided by
// the signed scales (negative mirrors): the image map's "scale_u" and
// "scale_v", the 2D patterns' "uvmap_scale_u" and "uvmap_scale_v".
Placement2D legacyMap(const vyrShader *shader, bool imageMap, bool &matcap)
{
    // Sets matcap for the image map's codes 9 to 11, which look the image up without a placement.
    // The placement returned then is only the Uv fallback, and both callers that pass an image map
    // drop it.
    Placement2D p;
    const int code = imageMap ? intOf(shader, "project", 4) : intOf(shader, "uvmap_projection", 4);
    matcap = imageMap && code >= 9 && code <= 11;
    // 0..2 planar along x, y, z; 3 UV; 4 box; 5 sphere; 6 cylinder; 7
    // camera; 8 along the normal, which its placement turns onto x.
    static constexpr Projection kProjections[] = {Projection::Planar, Projection::Planar,   Projection::Planar,
                                                  Projection::Uv,     Projection::Box,      Projection::Sphere,
                                                  Projection::Cylinder, Projection::Camera, Projection::Planar};
    p.projection = code >= 0 && code <= 8 ? kProjections[code] : Projection::Uv;
    vyrMatrix axes;
    // The matrices below reorder axes: this one takes a point (x, y, z) to (y, z, x), so s comes
    // from y and t from z. Code 2 needs no reordering, as it reads s and t from x and y.
    if (code == 0 || code == 8) {
        // (y, z) of the object: x looks along the projection.
        const double m[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        std::memcpy(axes.m, m, sizeof m);
    } else if (code == 1) {
        // Takes (x, y, z) to (x, z, y): looking along y, s comes from x and t from z.
        const double m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        std::memcpy(axes.m, m, sizeof m);
    }
    // Applied after the reordering above, this moves s to the third place and t to the first. For
    // code 1 the point (x, y, z) thus ends as (z, y, x).
    if (p.projection == Projection::Planar) {
        // The planar projection reads (s, t) from its z and x.
        vyrMatrix toPlanar;
        const double m[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        std::memcpy(toPlanar.m, m, sizeof m);
        axes = axes * toPlanar;
    }
    const bool cylinder = p.projection == Projection::Cylinder;
    // The axes are reordered after the object has been brought into the mapping's space, so the
    // codes' axes are those of that space, not the object's own.
    p.toProjection = rows3x4(matrixOf(shader, "transform_obj_to_uv") * axes);
    const char *u = imageMap ? "scale_u" : "uvmap_scale_u";
    const char *v = imageMap ? "scale_v" : "uvmap_scale_v";
    // The signs are kept here, unlike in map2d(), because a negative legacy scale is how a
    // mirrored image is written.
    float su = floatOf(shader, u, 1.f), sv = floatOf(shader, v, 1.f);
    if (imageMap) {
        const float overall = positiveOr(floatOf(shader, "scale", 1.f), 1.f);
        su *= overall;
        sv *= overall;
    }
    // Tested after the overall scale is multiplied in, so a product that overflows or vanishes is
    // caught as well; affine() divides by both.
    if (!std::isfinite(su) || su == 0.f)
        su = 1.f;
    if (!std::isfinite(sv) || sv == 0.f)
        sv = 1.f;
    // The legacy mapping counts the mesh's coordinates from their corner and
    // shifts by half a repeat more: t = R (s - shift - 0.5) / scale + 0.5.
    p.uvCorner = true;
    const char *angle = imageMap ? "angle" : "uvmap_angle";
    const char *shiftU = imageMap ? "shift_u" : "uvmap_shift_u";
    const char *shiftV = imageMap ? "shift_v" : "uvmap_shift_v";
    // The legacy cylinder's s counts turns, 0.5 - a / 2 pi at the angle a
    // from its x towards its z, and its shift turns it: s - shift - 0.5 =
    // -a / 2 pi - shift, the tracer's cylinder of unit length a turn.
    if (cylinder)
        p.radius = 0.5f * vyr::pt::kInvPi;
    // The extra half in the shift and affine()'s own 0.5 keep the image's middle fixed: at scale 2
    // without shift, s = 0.5 stays 0.5 and s = 1 becomes (1 - 0.5) / 2 + 0.5 = 0.75. The
    // cylinder's u leaves the half out because its s already counts from there.
    p.affine = affine(su, sv, floatOf(shader, angle, 0.f), floatOf(shader, shiftU, 0.f) + (cylinder ? 0.f : 0.5f),
                      floatOf(shader, shiftV, 0.f) + 0.5f);
    if (imageMap) {
        // Then the UV transform, in the texture's units.
        const vyrMatrix t = matrixOf(shader, "transform");
        const std::array<float, 6> m = p.affine;
        const float t0 = float(t.m[0]), t1 = float(t.m[1]), t4 = float(t.m[4]), t5 = float(t.m[5]);
        const float t12 = float(t.m[12]), t13 = float(t.m[13]);
        // The transform applied to the result of the affine map: u' = t0 u + t4 v + t12 and v' =
        // t1 u + t5 v + t13. With t0 = 2, t12 = 0.25 and the rest the identity, an offset of 0.5
        // in u becomes 1.25.
        const std::array<float, 6> placed = {m[0] * t0 + m[3] * t4, m[1] * t0 + m[4] * t4, m[2] * t0 + m[5] * t4 + t12,
                                             m[0] * t1 + m[3] * t5, m[1] * t1 + m[4] * t5, m[2] * t1 + m[5] * t5 + t13};
        bool finite = true;
        for (float v : placed)
            finite &= std::isfinite(v);
        // One number that is not finite drops the whole transform; a half-applied one would skew
        // the image.
        if (finite)
            p.affine = placed;
    }
    // A footprint in object units: the cylinder's turns are 2 pi of them
    // at its unit radius.
    std::array<float, 6> perUnit = p.affine;
    // Only the copy used for the footprint is changed. The first column is per turn, so dividing
    // it by 2 pi gives the change per unit of arc at radius 1.
    if (cylinder) {
        perUnit[0] *= 0.5f * vyr::pt::kInvPi;
        perUnit[3] *= 0.5f * vyr::pt::kInvPi;
    }
    p.footprintScale = footprintScale(perUnit);
    // Legacy 2D patterns have no wrap entry read here and repeat both ways; an image map's single
    // switch governs both directions.
    const bool wrap = imageMap ? intOf(shader, "wrap", 1) != 0 : true;
    p.repeatU = p.repeatV = wrap;
    return p;
}

}  // namespace

// The compile of one network into a target; a friend of the network.
struct vyrTexture_compile {
    // Both are references and the struct holds no state of its own. Registers, finished shaders
    // and the open stack live in the network and its targets, so a fresh compile object can carry
    // on where another left off.
    vyrTexture_network &net;
    vyrTexture_network::Target &target;

    TextureProgram &program() { return net.m_program; }

    // Operands are cut to 8 bits and the pool index to 16, so a -1 operand would turn into
    // register 255. Nested emits need no check, because an emit gives -1 only once the network is
    // refused and the outer one then writes nothing. A -1 from node() can come without a refusal
    // and must be tested before it is passed here.
    int emit(TexOp op, int a = 0, int b = 0, int c = 0, size_t data = 0)
    {
        TexInstr in;
        in.op = op;
        in.a = uint8_t(a);
        in.b = uint8_t(b);
        in.c = uint8_t(c);
        in.data = uint16_t(data);
        return net.emit(target, in);
    }
    // Each of these spends a register. Operands such as a channel number or a scale factor go
    // straight into the constants pool instead and are passed by index.
    int constant(const Vec4 &v) { return net.constant(target, v); }
    int constant(const vyrColor &c) { return constant(Vec4(c.r, c.g, c.b, 1.f)); }
    int constant(float f) { return constant(Vec4(f, f, f, 1.f)); }

    // An image slot of a texture shader: the file through the cache, the
    // adjustments it names.
    size_t image(const vyrShader *shader, const char *file, const char *gainName)
    {
        // A slot is added even when the file name is empty or there is no cache; its texture is
        // then null and it carries the default colour, so instructions have an index to refer to.
        ImageSlot slot;
        if (*file && net.m_textures)
            slot.texture = net.m_textures->get(file);
        // Shaders without a default colour of their own show the constant
        // of the parameter they drive.
        const vyrColor d = colorOf(shader, "default_color", net.m_fallback);
        slot.defaultColor = vyr::pt::Vec3(d.r, d.g, d.b);
        slot.gain = floatOf(shader, gainName, 1.f);
        slot.contrast = floatOf(shader, "contrast", 1.f);
        // Set while driveData() runs, for images that hold data and not colour.
        slot.raw = net.m_raw;
        slot.bias = floatOf(shader, "bias", 0.f);
        slot.gamma = floatOf(shader, "gamma", 1.f);
        return add(std::move(slot));
    }
    size_t add(ImageSlot slot)
    {
        // Gives an index and not a pointer, since a later push may move the vector's elements.
        auto &images = program().images;
        images.push_back(std::move(slot));
        return images.size() - 1;
    }
    size_t place(const Placement2D &p)
    {
        program().placements.push_back(p);
        return program().placements.size() - 1;
    }
    // The image added last, so call it straight after image(); it needs at least one slot in the
    // program.
    const vyr::pt::Texture *last() { return program().images.back().texture.get(); }

    // The value of a parameter: its network where one drives it, else its
    // constant (a colour, or a float in every channel).
    int value(const vyrShader *shader, const char *name, const vyrColor &fallback, int depth)
    {
        // A driver that computes nothing falls through to the constant below. A result of -1 from
        // here therefore means the network is refused, and callers may pass it up without looking
        // further.
        if (const vyrShader *driver = driverOf(shader, name)) {
            const int r = node(driver, depth + 1);
            if (r >= 0 || net.m_refused)
                return r;
        }
        // The parameter is tried as a float first; found tells a stored 0 from a parameter that is
        // no float, which is then read as a colour.
        bool found = false;
        const float f = floatOf(shader, name, 0.f, &found);
        return found ? constant(f) : constant(colorOf(shader, name, fallback));
    }

    // A texture shader's register, or -1 where it computes nothing the
    // tracer shows.
    int node(const vyrShader *shader, int depth)
    {
        // The register of a shader within this target, compiled on first use. A shader shared by
        // several parents costs its registers once, and a -1 is remembered too.
        if (net.m_refused)
            return -1;
        // The stack holds just the path from the root to here, so a shader reached along two
        // separate branches is not taken for a cycle.
        for (const vyrShader *open : net.m_stack)
            if (open == shader) {
                net.refuse("refers to itself");
                return -1;
            }
        // The first shader of a drive has depth 0, so a chain of 33 passes and the next one
        // refuses. Graph edges count as shaders too.
        if (depth > kMaxDepth) {
            net.refuse("nests deeper than " + std::to_string(kMaxDepth) + " shaders");
            return -1;
        }
        auto found = target.done.find(shader);
        if (found != target.done.end())
            return found->second;
        net.m_stack.push_back(shader);
        const int r = compile(shader, depth);
        net.m_stack.pop_back();
        // A refused compile is not stored, as its -1 says nothing about the shader itself.
        if (!net.m_refused)
            target.done.emplace(shader, r);
        return r;
    }

    int imageTexture(const vyrShader *shader, const char *gainName, bool legacy, int depth)
    {
        (void)depth;
        // The slot has to be added before the placement is worked out: map2d() sizes by the image
        // that last() gives.
        const size_t slot = image(shader, stringOf(shader, "texture"), gainName);
        bool matcap = false;
        const Placement2D placement = legacy ? legacyMap(shader, true, matcap) : map2d(shader, last());
        // A matcap takes the image without a placement and leaves before the "modulate" switch is
        // read.
        if (matcap)
            return emit(TexOp::Matcap, 0, 0, 0, slot);
        const int at = emit(TexOp::Place2D, 0, 0, 0, place(placement));
        return blended(shader, legacy ? "modulate" : "blend_color", emit(TexOp::Image, at, 0, 0, slot));
    }

    // With its switch on, the texture times the colour of the parameter it
    // drives (the material's).
    int blended(const vyrShader *shader, const char *name, int texture)
    {
        // Lets -1 through, so callers can wrap an emit without testing it first.
        if (texture < 0 || !intOf(shader, name, 0))
            return texture;
        return emit(TexOp::Multiply, texture, constant(net.m_fallback));
    }

    // Dispatches on the definition's name: named utilities first, then graph edges, then patterns,
    // and last the mean of two colours. A result of -1 means nothing to show or a refusal; where
    // the two need different handling, look at m_refused.
    int compile(const vyrShader *shader, int depth)
    {
        const vyrShader_definition *def = vyr_shader_definition(shader);
        const char *name = def && def->name ? def->name : "";
        auto is = [&](const char *n) { return std::strcmp(name, n) == 0; };
        if (isOneOf(name, kCurrentImages))
            return imageTexture(shader, "brightness", false, depth);
        if (isOneOf(name, kLegacyImages))
            return imageTexture(shader, "color_scale", true, depth);
        // Samples at the plain surface coordinates; no mapping entries are read.
        if (is("rtrt_image")) {
            const size_t slot = image(shader, stringOf(shader, "file"), "gain");
            const int at = emit(TexOp::Coordinates);
            return emit(TexOp::Image, at, 0, 0, slot);
        }
        if (is("vyr_tiled_texturemap"))
            return tiled(shader);
        if (is("sequence_rgba"))
            return sequence(shader);
        if (is("matcap")) {
            // Switched off, it shows its own default colour, grey if unset, and not the driven
            // parameter's constant.
            if (!intOf(shader, "apply_matcap", 1))
                return constant(colorOf(shader, "default_color", vyrColor(0.5f)));
            return emit(TexOp::Matcap, 0, 0, 0, image(shader, stringOf(shader, "texture"), "brightness"));
        }
        if (is("triplanar")) {
            // Each axis its own image, or the shared one where it has none.
            vyr::pt::Triplanar tri;
            // The per-axis parameters carry the axis letter at the end, as in "textureX",
            // "uScaleY" or "angleZ". Each axis gets a slot of its own even when all of them show
            // the shared file.
            const char *shared = stringOf(shader, "texture");
            for (int k = 0; k < 3; ++k) {
                const std::string letter(1, "XYZ"[k]);
                auto axisFloat = [&](const char *name, float fallback) {
                    return floatOf(shader, (name + letter).c_str(), fallback);
                };
                const char *own = stringOf(shader, ("texture" + letter).c_str());
                vyr::pt::Triplanar::Axis &axis = tri.axes[size_t(k)];
                axis.image = uint32_t(image(shader, *own ? own : shared, "brightness"));
                axis.invWidth = 1.f / positiveOr(axisFloat("uScale", 1.f), 1.f);
                axis.invHeight = 1.f / positiveOr(axisFloat("vScale", 1.f), 1.f);
                const float angle = axisFloat("angle", 0.f) * 0.017453292f;
                // An angle that is not finite counts as no turn, as cos and sin would otherwise
                // give NaN.
                axis.cosAngle = std::isfinite(angle) ? std::cos(angle) : 1.f;
                axis.sinAngle = std::isfinite(angle) ? std::sin(angle) : 0.f;
            }
            program().triplanars.push_back(tri);
            const size_t slot = program().triplanars.size() - 1;
            vyr::pt::Placement3D p;
            const float scale = positiveOr(floatOf(shader, "scale", 1.f), 1.f);
            vyrMatrix m = matrixOf(shader, "transform_obj_to_uv");
            p.toTexture = rows3x4(m);
            // The translation is divided as well, so the scale works about the texture's origin:
            // at scale 2 a point at 4 reads the texture at 2.
            for (float &v : p.toTexture)
                v /= scale;
            program().placements3d.push_back(p);
            const int at = emit(TexOp::Place3D, 0, 0, 0, program().placements3d.size() - 1);
            const int blend = constant(std::clamp(floatOf(shader, "blend", 0.2f), 0.f, 1.f));
            return blended(shader, "blend_color", emit(TexOp::Triplanar, at, blend, 0, slot));
        }
        if (is("vyr_color_blend")) {
            const int a = value(shader, "color1", vyrColor(1.f), depth);
            const int b = value(shader, "color2", vyrColor(0.f), depth);
            const int t = value(shader, "blend", vyrColor(0.5f), depth);
            if (a < 0 || b < 0 || t < 0)
                return -1;
            // Each mode works out its full effect and then mixes it in from the first colour, so a
            // blend of 0 leaves color1 unchanged. Screen on 0.5 and 0.5 gives 1 - 0.25 = 0.75, and
            // at blend 0.5 the result is 0.625. Unknown modes mix plainly.
            switch (intOf(shader, "mode", 0)) {
            case 1: return emit(TexOp::Mix, a, emit(TexOp::Add, a, b), t);
            case 2: return emit(TexOp::Mix, a, emit(TexOp::Multiply, a, b), t);
            // Screen: 1 - (1 - a)(1 - b).
            case 3: return emit(TexOp::Mix, a, emit(TexOp::Invert, emit(TexOp::Multiply, emit(TexOp::Invert, a), emit(TexOp::Invert, b))), t);
            case 4: return emit(TexOp::Mix, a, emit(TexOp::Overlay, a, b), t);
            default: return emit(TexOp::Mix, a, b, t);
            }
        }
        if (is("vyr_fade")) {
            // What it wraps where that is a texture, else the constant of
            // the input it drives, faded to its colour.
            const vyrShader *inner = driverOf(shader, "shader");
            int a = inner ? node(inner, depth + 1) : -1;
            // Tested before the fallback: a refusal must go up, while a wrapped shader that
            // computes nothing is replaced by the constant.
            if (net.m_refused)
                return -1;
            if (a < 0)
                a = constant(net.m_fallback);
            const int b = constant(colorOf(shader, "color", vyrColor(1.f)));
            const float fade = floatOf(shader, "fade", 0.f);
            // std::clamp passes NaN through, hence the test; a fade that is not finite leaves the
            // input unfaded.
            const int t = constant(std::isfinite(fade) ? std::clamp(fade, 0.f, 1.f) : 0.f);
            return emit(TexOp::Mix, a, b, t);
        }
        if (is("vyr_color_invert")) {
            const int a = value(shader, "color", vyrColor(1.f), depth);
            return a < 0 ? -1 : emit(TexOp::Invert, a);
        }
        if (is("convert_rgba_to_float")) {
            const int a = value(shader, "color", vyrColor(1.f), depth);
            // The channel number is read from the constants pool and takes no register; clamping
            // keeps it within 0 to 4.
            const size_t channel = program().constants.size();
            program().constants.push_back(Vec4(float(std::clamp(intOf(shader, "channel", 4), 0, 4)), 0, 0, 0));
            return a < 0 ? -1 : emit(TexOp::Channel, a, 0, 0, channel);
        }
        if (is("vyr_edge_mask")) {
            // A label's colour and, as its alpha, how much of the label the
            // opacity map covers there: its alpha (mode 1), its colour (2)
            // or the colour inverted (3).
            const int color = value(shader, "color", vyrColor(1.f), depth);
            if (color < 0)
                return -1;
            const vyrShader *map = driverOf(shader, "opacity");
            int opacity = map ? node(map, depth + 1) : -1;
            if (net.m_refused)
                return -1;
            // Without a usable opacity map the colour is passed on as it is, with its own alpha.
            if (opacity < 0)
                return color;
            // Modes other than 1 and 3 act as 2. A map whose luminance is 0.2 covers 0.2 of the
            // label in mode 2 and 0.8 in mode 3; mode 1 reads channel 3, the alpha.
            const int mode = intOf(shader, "mode", 2);
            if (mode == 1) {
                const size_t k = program().constants.size();
                program().constants.push_back(Vec4(3.f, 0, 0, 0));
                opacity = emit(TexOp::Channel, opacity, 0, 0, k);
            } else {
                opacity = emit(TexOp::Luminance, opacity);
                if (mode == 3)
                    opacity = emit(TexOp::Invert, opacity);
            }
            if (floatOf(shader, "width", 0.f) > 0.f)
                net.leftOut("the edge mask's width");
            return opacity < 0 ? -1 : emit(TexOp::Cover, color, opacity);
        }
        if (is("vyr_ray_mask"))
            return emit(TexOp::RayMask, constant(floatOf(shader, "camera", 1.f)),
                        constant(floatOf(shader, "reflection", 1.f)), constant(floatOf(shader, "shadow", 1.f)));
        if (is("vyr_backside_mask"))
            return emit(TexOp::Backside, constant(floatOf(shader, "front", 1.f)), constant(floatOf(shader, "back", 0.f)));
        if (is("vyr_bumpmap_add")) {
            const int a = bumpTerm(shader, "bump1", "weight1", depth);
            const int b = bumpTerm(shader, "bump2", "weight2", depth);
            // A missing term drops out and the other one stands alone; with both missing the
            // result is -1.
            if (a < 0 || b < 0)
                return a < 0 ? b : a;
            return emit(TexOp::Add, a, b);
        }
        // An edge of the graph: the shader at its source, in the edge's
        // type; a disabled edge leaves the parameter its constant.
        if (std::strncmp(name, "edgeshader_", 11) == 0) {
            // The -1 makes value() or the network's caller use the parameter's constant. Tested
            // before the input is followed, so a source still connected to a disabled edge is not
            // compiled.
            if (is("edgeshader_disabled"))
                return -1;
            const vyrShader *source = driverOf(shader, "input");
            return source ? node(source, depth + 1) : -1;
        }
        if (is("vyr_vertex_color") || is("vertex_color")) {
            // Meshes carry one colour set; where a mesh has none, white.
            const int set = intOf(shader, "channel", 0);
            if (set != 0) {
                net.leftOut("colour set " + std::to_string(set) + " (meshes carry one: white instead)");
                return constant(vyrColor(1.f));
            }
            return emit(TexOp::VertexColor);
        }
        // The pattern is described for the network's time, and the description is all that
        // pattern() needs beyond the shader.
        if (vyrProcedural_desc desc; vyr_procedural_of(shader, desc, net.m_time))
            return pattern(shader, desc, depth);
        // Reached by shaders with neither a case above nor a pattern. A plain mean of their
        // colours stands in without a warning; failing that, the loss is reported.
        const int mean = procedural(shader);
        if (mean < 0)
            net.leftOut(std::string("the texture \"") + name + "\" (the parameter keeps its constant)");
        return mean;
    }

    // bump * weight of a bump sum.
    int bumpTerm(const vyrShader *shader, const char *input, const char *weight, int depth)
    {
        // The height is the source's luminance times the weight. The weight is not clamped, so a
        // negative one turns bumps into dents.
        const vyrShader *source = driverOf(shader, input);
        const int r = source ? node(source, depth + 1) : -1;
        if (r < 0)
            return -1;
        const size_t k = program().constants.size();
        program().constants.push_back(Vec4(floatOf(shader, weight, 1.f), 0, 0, 0));
        return emit(TexOp::Scale, emit(TexOp::Luminance, r), 0, 0, k);
    }

    // A procedural pattern the tracer has none of: the mean of its colours,
    // as the nodes it blends give them.
    int procedural(const vyrShader *shader)
    {
        // Tried in this order; the first pair with both colours readable wins. Black and (1, 0.5,
        // 0) give (0.5, 0.25, 0).
        static constexpr const char *kPairs[][2] = {
            {"color1", "color2"}, {"inside_color", "outside_color"}, {"gap_color", "warp_color"}};
        for (const auto &pair : kPairs) {
            vyrColor a, b;
            if (readColor(shader, pair[0], a) && readColor(shader, pair[1], b))
                return constant((a + b) * 0.5f);
        }
        return -1;
    }

    // What of a mesh texture the tracer does not draw, said once where it
    // differs from the definition's defaults.
    void meshLeftOut(const vyrShader *shader)
    {
        static constexpr struct {
            const char *name;
            float drawn;
        } kFloats[] = {{"falloff", 0.f},    {"shape_width", 0.7f}, {"shape_height", 0.7f}, {"shape_angle", 0.f},
                       {"distance_u", 1.f}, {"distance_v", 1.f},   {"shift", 0.f},         {"jitter", 0.f},
                       {"distortion", 0.f}};
        bool differs = intOf(shader, "show_outline", 0) != 0 || intOf(shader, "alpha_mode", 0) != 0 ||
                       intOf(shader, "shape", 0) != 0;
        // Exact comparison is meant: an unset parameter comes back as the very value passed as its
        // default.
        for (const auto &f : kFloats)
            differs = differs || floatOf(shader, f.name, f.drawn) != f.drawn;
        if (differs)
            net.leftOut("the mesh's hole shape, size and angle, its spacing, row shift, outline, alpha and variation");
    }

    // The radial brushing's radius limit (its radius and falloff count only
    // with it) and its variations are not drawn; each said once where it
    // differs from the definition's defaults.
    void brushedLeftOut(const vyrShader *shader)
    {
        if (intOf(shader, "limit_radius", 0) != 0)
            net.leftOut("the radial brushing's radius limit and its falloff (brushed all over instead)");
        if (floatOf(shader, "angular_noise", 0.f) != 0.f || floatOf(shader, "distortion_noise", 0.f) != 0.f)
            net.leftOut("the radial brushing's angular and distortion noise");
    }

    // A pattern's weight blending its colours, or a utility on its colour.
    int pattern(const vyrShader *shader, const vyrProcedural_desc &desc, int depth)
    {
        // Works in three steps: find what the pattern is evaluated on, evaluate it to a weight,
        // then tint the weight or mix colours by it. A pattern without tint or colours gives the
        // weight itself.
        if (desc.constant)
            return constant(desc.value);
        if (vyr_shader_is(shader, "vyr_mesh"))
            meshLeftOut(shader);
        else if (vyr_shader_is(shader, "vyr_brushed_solid"))
            brushedLeftOut(shader);
        auto &procs = program().procedurals;
        int at = -1;
        if (desc.colorInput) {
            // A utility gets the colour's register where a pattern gets its coordinates.
            at = value(shader, desc.colorInput, vyrColor(1.f), depth);
        } else if (desc.byValue) {
            const int v = value(shader, desc.byValue, vyrColor(0.f), depth);
            at = v < 0 ? -1 : emit(TexOp::Luminance, v);
        } else if (desc.planar) {
            bool matcap = false;
            at = emit(TexOp::Place2D, 0, 0, 0,
                      place(desc.legacy ? legacyMap(shader, false, matcap) : map2d(shader, nullptr)));
        } else {
            program().placements3d.push_back(desc.placement);
            at = emit(TexOp::Place3D, 0, 0, 0, program().placements3d.size() - 1);
        }
        if (at < 0)
            return -1;
        // The index is taken right after the push. Compiling the colours further down may add
        // patterns of their own to the same pool, so a later size() - 1 could name another one.
        procs.push_back(desc.proc);
        const int t = emit(TexOp::Procedural, at, 0, 0, procs.size() - 1);
        if (desc.tint && t >= 0) {
            const int c = value(shader, desc.tint, desc.tintDefault, depth);
            return c < 0 ? -1 : emit(TexOp::Multiply, t, c);
        }
        if (!desc.colors[0] || t < 0)
            return t;
        const int a = value(shader, desc.colors[0], desc.defaults[0], depth);
        const int b = value(shader, desc.colors[1], desc.defaults[1], depth);
        if (a < 0 || b < 0)
            return -1;
        // The first colour shows where the weight is 0, the second where it is 1.
        const int r = emit(TexOp::Mix, a, b, t);
        if (!desc.layered || r < 0)
            return r;
        // The second layer reuses the coordinates in `at` and lays the third colour over the first
        // mix: where its weight is 1 the two colours below vanish.
        procs.push_back(desc.second);
        const int t2 = emit(TexOp::Procedural, at, 0, 0, procs.size() - 1);
        const int c = value(shader, desc.colors[2], desc.defaults[2], depth);
        return t2 < 0 || c < 0 ? -1 : emit(TexOp::Mix, r, c, t2);
    }

    // UDIM tiles: tile (u, v) shows where the placed coordinates' whole
    // parts are u and v.
    int tiled(const vyrShader *shader)
    {
        ImageSlot slot;
        // Grey by default; the constant of the driven parameter is not used here, unlike in
        // image().
        const vyrColor d = colorOf(shader, "default_color", vyrColor(0.5f));
        slot.defaultColor = vyr::pt::Vec3(d.r, d.g, d.b);
        slot.gain = floatOf(shader, "gain", 1.f);
        slot.gamma = positiveOr(floatOf(shader, "gamma", 1.f), 1.f);
        slot.raw = net.m_raw;
        if (intOf(shader, "filter", 1) != 1 || floatOf(shader, "bias", 0.f) != 0.f)
            net.leftOut("the tiled texture's filter mode and filter bias (standard filtering instead)");
        const vyrArray_value files = arrayOf(shader, "textures", VYR_TYPE_ARRAY | VYR_TYPE_STRING);
        const vyrArray_value us = arrayOf(shader, "tileu", VYR_TYPE_ARRAY | VYR_TYPE_INT);
        const vyrArray_value vs = arrayOf(shader, "tilev", VYR_TYPE_ARRAY | VYR_TYPE_INT);
        // The three lists run in parallel, so the shortest decides: 4 files with 3 u and 4 v
        // numbers give 3 tiles.
        const uint32_t n = std::min(files.count, std::min(us.count, vs.count));
        for (uint32_t i = 0; i < n && files.data && us.data && vs.data; ++i) {
            const char *file = static_cast<char *const *>(files.data)[i];
            ImageSlot::Tile tile;
            tile.u = static_cast<const int32_t *>(us.data)[i];
            tile.v = static_cast<const int32_t *>(vs.data)[i];
            // A tile without a file is still added, with its place and a null texture.
            if (file && *file && net.m_textures)
                tile.texture = net.m_textures->get(file);
            slot.tiles.push_back(std::move(tile));
        }
        Placement2D p = map2d(shader, nullptr);
        // The tiles address the whole coordinates: no fold into one repeat.
        p.repeatU = p.repeatV = false;
        p.clipU = p.clipV = false;
        p.unfolded = true;
        const int at = emit(TexOp::Place2D, 0, 0, 0, place(p));
        return emit(TexOp::Tiled, at, 0, 0, add(std::move(slot)));
    }

    // The frame of a sequence at the scene's time. A frame list plays its
    // frames "repeat_count" times over the animation's duration, then holds
    // the last; a stored name pattern (its run of '#' or its printf number
    // the frame number) plays at "frame_rate".
    int sequence(const vyrShader *shader)
    {
        const vyrArray_value list = arrayOf(shader, "frames", VYR_TYPE_ARRAY | VYR_TYPE_STRING);
        std::vector<const char *> files;
        // Null entries are skipped and do not count as frames, which shortens the run.
        for (uint32_t i = 0; list.data && i < list.count; ++i)
            if (const char *f = static_cast<char *const *>(list.data)[i])
                files.push_back(f);
        const long repeats = std::max(1, intOf(shader, "repeat_count", 1));
        double position = 0.0; // in frames since the start
        long frames = 1;
        std::string patternFile;
        if (!files.empty()) {
            frames = long(files.size());
            const float duration = floatOf(shader, "duration", 1.f);
            const double elapsed = double(net.m_time) - double(floatOf(shader, "start_time", 0.f));
            // With 10 frames, 2 repeats and a duration of 4, a time 1 after the start is 1 / 4 *
            // 20 = frame 5; at 3 it is 15, which folds to frame 5 again. Disabled or without a
            // duration it stays on the first frame.
            if (duration > 0.f && intOf(shader, "enabled", 1))
                position = elapsed / double(duration) * double(frames * repeats);
        } else {
            frames = std::max(1, intOf(shader, "frame_count", 1));
            const float rate = positiveOr(floatOf(shader, "frame_rate", 25.f), 25.f);
            position = (double(net.m_time) - double(floatOf(shader, "start_time", 0.f))) * double(rate);
        }
        // Times before the start show the first frame.
        if (!std::isfinite(position) || position < 0.0)
            position = 0.0;
        // Keeps the conversion to long below in range, also where long has 32 bits.
        position = std::min(position, 1e9);
        const int mode = intOf(shader, "playback_mode", 0);
        // Frame k of the played run, folded into the list; past the run the
        // last frame stays.
        auto frameAt = [&](long k) {
            if (k >= frames * repeats)
                return frames - 1;
            // Back and forth, with the end frames shown twice: 4 frames and 2 repeats play 0 1 2 3
            // 3 2 1 0, as k = 5 gives 8 - 1 - 5 = 2.
            if (files.empty() && mode == 2) {
                k %= 2 * frames;
                return k >= frames ? 2 * frames - 1 - k : k;
            }
            // Mode 0 plays a name pattern once and holds its last frame, whatever the repeats.
            if (files.empty() && mode == 0)
                return std::min(k, frames - 1);
            return k % frames;
        };
        const long k = long(position);
        auto frameImage = [&](long frame) {
            if (!files.empty())
                return image(shader, files[size_t(frame)], "brightness");
            // Files of a name pattern count from 1, so frame 0 of "a.###.png" is "a.001.png".
            patternFile = vyrTexture_network::frameFile(stringOf(shader, "texture"), int(frame) + 1);
            return image(shader, patternFile.c_str(), "brightness");
        };
        // Added before the placement, which takes its size from this image; a frame blended in
        // later shares the same placement.
        const size_t slot = frameImage(frameAt(k));
        const int at = emit(TexOp::Place2D, 0, 0, 0, place(map2d(shader, last())));
        int out = emit(TexOp::Image, at, 0, 0, slot);
        const float fraction = float(position - double(k));
        // Blends towards the following frame by the fraction: position 5.25 shows three quarters
        // of frame 5 and one quarter of frame 6. The run's last frame has no successor and is
        // shown unblended.
        if (intOf(shader, "blend_frames", 0) && k + 1 < frames * repeats && fraction > 0.f) {
            const int next = emit(TexOp::Image, at, 0, 0, frameImage(frameAt(k + 1)));
            out = emit(TexOp::Mix, out, next, constant(fraction));
        }
        return blended(shader, "blend_color", out);
    }
};

vyrTexture_network::vyrTexture_network(vyrTexture_cache *textures, const char *material, float time)
    : m_textures(textures), m_material(material ? material : ""), m_time(time)
{
    // The targets point into this object's own program, so a network copied member by member would
    // go on writing into the first one's code.
    m_main.code = &m_program.code;
    m_bump.code = &m_program.bumpCode;
}

std::string vyrTexture_network::frameFile(const std::string &pattern, int frame)
{
    // The first run of '#' goes before any '%'. Its length is the number's least width, so frame 7
    // in "a.####.png" gives "a.0007.png"; a longer number is printed in full.
    const size_t hash = pattern.find('#');
    if (hash != std::string::npos) {
        size_t end = hash;
        while (end < pattern.size() && pattern[end] == '#')
            ++end;
        char number[32];
        std::snprintf(number, sizeof number, "%0*d", int(std::min<size_t>(end - hash, 9)), frame);
        return pattern.substr(0, hash) + number + pattern.substr(end);
    }
    // A printf number: %d or %0Nd, nothing else.
    const size_t pct = pattern.find('%');
    // The number is found by hand and the name is not used as a format string, so other '%' signs
    // in it stay plain text. "%04d" gives frame 7 as 0007; if the first '%' does not start such a
    // number, the name comes back unchanged.
    if (pct != std::string::npos) {
        size_t i = pct + 1;
        int width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 10)
            width = width * 10 + (pattern[i++] - '0');
        if (i < pattern.size() && pattern[i] == 'd') {
            char number[32];
            std::snprintf(number, sizeof number, "%0*d", std::min(width, 9), frame);
            return pattern.substr(0, pct) + number + pattern.substr(i + 1);
        }
    }
    return pattern;
}

// Appends one instruction and gives it the next register. Registers are not reused, so operands
// stand before the instructions that read them, and the limit on registers also bounds the
// target's code.
int vyrTexture_network::emit(Target &target, TexInstr instr)
{
    if (m_refused)
        return -1;
    if (target.registers >= TextureProgram::kRegisters) {
        refuse("needs more than " + std::to_string(TextureProgram::kRegisters) + " values");
        return -1;
    }
    instr.dst = uint8_t(target.registers++);
    target.code->push_back(instr);
    return instr.dst;
}

int vyrTexture_network::constant(Target &target, const Vec4 &value)
{
    TexInstr in;
    in.op = TexOp::Constant;
    // The index is the pool's size before the push; the pool is shared by the main and the bump
    // code.
    in.data = uint16_t(m_program.constants.size());
    m_program.constants.push_back(value);
    return emit(target, in);
}

void vyrTexture_network::leftOut(const std::string &what)
{
    // The set remembers what was said, so a feature met in several shaders of the material is
    // reported once.
    if (!m_leftOut.insert(what).second)
        return;
    vyr_warning("rtrt: material \"%s\": the tracer leaves out %s\n", m_material.c_str(), what.c_str());
}

void vyrTexture_network::refuse(const std::string &why)
{
    // The first reason is the one reported. Nothing here takes a refusal back: later emits give -1
    // and finish() gives null.
    if (m_refused)
        return;
    m_refused = true;
    vyr_warning("rtrt: the texture network of material \"%s\" %s: the material renders without its textures\n",
                m_material.c_str(), why.c_str());
}

// Compiles the network and records its register as the input's output. On failure it returns false
// and leaves the output as it was.
bool vyrTexture_network::drive(TexInput input, const vyrShader *texture)
{
    if (!texture || m_refused)
        return false;
    // Bump has code and registers of its own, so its output is a register number of the bump code
    // and means nothing in the main code.
    Target &target = input == TexInput::Bump ? m_bump : m_main;
    vyrTexture_compile c{*this, target};
    int r = c.node(texture, 0);
    if (r < 0)
        return false;
    // A texture that already gives a float is taken as it is, which saves a register.
    if (isFloatInput(input) && vyr_shader_output_type(texture) != VYR_TYPE_FLOAT)
        r = c.emit(TexOp::Luminance, r);
    if (r < 0)
        return false;
    m_program.output[size_t(input)] = uint8_t(r);
    // The height at the hit itself from the main code, where the two fit
    // the register file together: its other shaders are often the colour's.
    if (input == TexInput::Bump && m_main.registers + m_bump.registers + 1 < TextureProgram::kRegisters) {
        vyrTexture_compile main{*this, m_main};
        int centre = main.node(texture, 0);
        if (centre >= 0 && vyr_shader_output_type(texture) != VYR_TYPE_FLOAT)
            centre = main.emit(TexOp::Luminance, centre);
        if (centre >= 0)
            m_program.bumpCentre = uint8_t(centre);
    }
    return true;
}

bool vyrTexture_network::driveData(TexInput input, const vyrShader *texture)
{
    // Holds for the image slots built during this call and is taken back afterwards, so later
    // colour textures are not read raw.
    m_raw = true;
    const bool driven = drive(input, texture);
    m_raw = false;
    return driven;
}

bool vyrTexture_network::link(TexInput input, const vyrShader *shader, const char *name)
{
    // Returns false at once where nothing drives the parameter, and its constant stays in use.
    const vyrShader *driver = driverOf(shader, name);
    if (!driver)
        return false;
    bool found = false;
    const float f = floatOf(shader, name, 0.f, &found);
    // Set before the drive, because shaders without a default colour, fades and blend switches
    // read it while compiling; put back to grey afterwards so it does not leak into the next
    // parameter.
    m_fallback = found ? vyrColor(f) : colorOf(shader, name, vyrColor(0.5f));
    const bool driven = drive(input, driver);
    m_fallback = vyrColor(0.5f);
    const vyrShader *source = driver;
    // Steps over at most four graph edges to find the shader that really feeds the parameter, so
    // an edge mask is recognised behind them.
    for (int i = 0; i < 4 && source && std::strncmp(typeOf(source), "edgeshader_", 11) == 0; ++i)
        source = driverOf(source, "input");
    // The mask's coverage is the alpha of the base colour. It gets its own register now, since
    // fading or layering may replace the base colour's output before coverByEdgeMask() uses it.
    if (driven && input == TexInput::BaseColor && source && vyr_shader_is(source, "vyr_edge_mask")) {
        vyrTexture_compile c{*this, m_main};
        const size_t k = m_program.constants.size();
        m_program.constants.push_back(Vec4(3.f, 0, 0, 0));
        const int alpha = c.emit(TexOp::Channel, m_program.output[size_t(TexInput::BaseColor)], 0, 0, k);
        if (alpha >= 0)
            m_maskAlpha = uint8_t(alpha);
    }
    return driven;
}

void vyrTexture_network::coverByEdgeMask(float opacity)
{
    const uint8_t alpha = m_maskAlpha;
    m_maskAlpha = TextureProgram::kConstant;
    if (alpha == TextureProgram::kConstant || m_refused)
        return;
    vyrTexture_compile c{*this, m_main};
    const uint8_t own = m_program.output[size_t(TexInput::Opacity)];
    int r;
    if (own != TextureProgram::kConstant) {
        r = c.emit(TexOp::Multiply, own, alpha);
    } else {
        const size_t k = m_program.constants.size();
        m_program.constants.push_back(Vec4(std::isfinite(opacity) ? opacity : 1.f, 0, 0, 0));
        r = c.emit(TexOp::Scale, alpha, 0, 0, k);
    }
    if (r >= 0)
        m_program.output[size_t(TexInput::Opacity)] = uint8_t(r);
}

// An image given by file name, sampled at the plain surface coordinates. Its code goes to the main
// target whichever input is named, so it does not suit Bump, whose output counts the bump code's
// registers.
bool vyrTexture_network::driveImage(TexInput input, const char *file, const vyrColor &fallback)
{
    if (!file || !*file || m_refused)
        return false;
    vyrTexture_compile c{*this, m_main};
    ImageSlot slot;
    if (m_textures)
        slot.texture = m_textures->get(file);
    slot.defaultColor = vyr::pt::Vec3(fallback.r, fallback.g, fallback.b);
    const int at = c.emit(TexOp::Coordinates);
    const int r = c.emit(TexOp::Image, at, 0, 0, c.add(std::move(slot)));
    if (r < 0)
        return false;
    m_program.output[size_t(input)] = uint8_t(r);
    return true;
}

void vyrTexture_network::fadeBaseColor(const vyrColor &color, float t)
{
    // Works on a driven base colour only; a constant one has no register here and is left to the
    // caller.
    const uint8_t base = m_program.output[size_t(TexInput::BaseColor)];
    if (base == TextureProgram::kConstant || m_refused)
        return;
    vyrTexture_compile c{*this, m_main};
    const int r = c.emit(TexOp::Mix, base, c.constant(color), c.constant(t));
    if (r >= 0)
        m_program.output[size_t(TexInput::BaseColor)] = uint8_t(r);
}

void vyrTexture_network::scale(TexInput input, float factor)
{
    const uint8_t r = m_program.output[size_t(input)];
    // A factor of 1 would spend a register for nothing.
    if (r == TextureProgram::kConstant || m_refused || factor == 1.f)
        return;
    // The instruction has to join the code its operand's register belongs to.
    vyrTexture_compile c{*this, input == TexInput::Bump ? m_bump : m_main};
    const size_t k = m_program.constants.size();
    m_program.constants.push_back(Vec4(factor, 0, 0, 0));
    const int out = c.emit(TexOp::Scale, r, 0, 0, k);
    if (out >= 0)
        m_program.output[size_t(input)] = uint8_t(out);
}

// Lays one colour over the base colour and returns the register of the coverage used, so that
// other values can be mixed by the same one. kConstant stands for "no register" both in the
// arguments and as the result on failure, when the base colour's output stays unchanged.
uint8_t vyrTexture_network::layerBaseColor(uint8_t layer, const vyrColor &layerColor, uint8_t coverage,
                                           float coverageValue, const vyrColor &belowColor)
{
    if (m_refused)
        return TextureProgram::kConstant;
    vyrTexture_compile c{*this, m_main};
    const uint8_t below = m_program.output[size_t(TexInput::BaseColor)];
    const int a = below == TextureProgram::kConstant ? c.constant(belowColor) : below;
    const int b = layer == TextureProgram::kConstant ? c.constant(layerColor) : layer;
    // The coverage comes from its own register if there is one, and coverageValue is then not
    // used. Otherwise a layer texture at full coverage covers by its alpha (channel 3), so its
    // cut-outs show the colour below. In the remaining cases the clamped value counts: 0.25 keeps
    // three quarters of the colour below.
    int t = -1;
    if (coverage != TextureProgram::kConstant)
        t = coverage;
    else if (layer != TextureProgram::kConstant && coverageValue >= 1.f) {
        const size_t alpha = m_program.constants.size();
        m_program.constants.push_back(Vec4(3.f, 0, 0, 0));
        t = c.emit(TexOp::Channel, layer, 0, 0, alpha);
    } else
        t = c.constant(std::clamp(coverageValue, 0.f, 1.f));
    if (a < 0 || b < 0 || t < 0)
        return TextureProgram::kConstant;
    const int r = c.emit(TexOp::Mix, a, b, t);
    if (r < 0)
        return TextureProgram::kConstant;
    m_program.output[size_t(TexInput::BaseColor)] = uint8_t(r);
    return uint8_t(t);
}

void vyrTexture_network::clear(TexInput input)
{
    // Only the link to the register goes; the instructions stay and still count against the
    // register limit.
    m_program.output[size_t(input)] = TextureProgram::kConstant;
}

// Gives a copy, so later changes to the network do not reach a program already handed out. Null
// means either a refusal or that no input is driven; both leave the material to its constants.
std::shared_ptr<const TextureProgram> vyrTexture_network::finish()
{
    if (m_refused)
        return nullptr;
    bool any = false;
    for (uint8_t o : m_program.output)
        any |= o != TextureProgram::kConstant;
    if (!any)
        return nullptr;
    return std::make_shared<const TextureProgram>(m_program);
}

// Finds a shader's 2D placement without compiling it. False means it has none: no definition, a
// matcap, a pattern placed in 3D, or a shader with no mapping entries.
bool vyr_texture_placement(const vyrShader *shader, vyrTexture_cache *textures, vyrTexture_placement &out)
{
    const vyrShader_definition *def = shader ? vyr_shader_definition(shader) : nullptr;
    if (!def || !def->name)
        return false;
    const char *name = def->name;
    out = vyrTexture_placement();
    bool matcap = false;
    vyrProcedural_desc desc;
    const bool pattern = vyr_procedural_of(shader, desc);
    // Legacy shaders go first, as their entries have other names and need legacyMap(). A shader
    // here that is no pattern must be one of the legacy image maps, hence imageMap.
    if (isOneOf(name, kLegacyImages) || (pattern && desc.planar && desc.legacy)) {
        const bool imageMap = !pattern;
        out.placement = legacyMap(shader, imageMap, matcap);
        out.legacy = true;
        // The cylinder's seam turns with its shift: its u counts from the
        // turn the shift gives, the image's middle half a turn on.
        if (intOf(shader, imageMap ? "project" : "uvmap_projection", 4) == 6)
            out.originU = floatOf(shader, imageMap ? "shift_u" : "uvmap_shift_u", 0.f) - 0.5f;
        return !matcap;
    }
    if (pattern && !desc.planar)
        return false;
    const bool tiled = std::strcmp(name, "vyr_tiled_texturemap") == 0;
    const bool image = isOneOf(name, kCurrentImages) || std::strcmp(name, "sequence_rgba") == 0;
    // Beyond the known textures, a bare mapping node or any shader with a "uv_projection"
    // parameter is accepted.
    if (!pattern && !tiled && !image && !vyr_shader_is(shader, "mapping2d") &&
        vyr_shader_parameter_find(shader, "uv_projection") < 0)
        return false;
    std::shared_ptr<const vyr::pt::Texture> texture;
    // The image is fetched only where its pixel size enters the placement. A sequence stored as a
    // name pattern is measured by its frame 1.
    if (image && textures && sizedByImage(mappingOf(shader))) {
        const char *file = stringOf(shader, "texture");
        const std::string first = std::strcmp(name, "sequence_rgba") == 0 ? vyrTexture_network::frameFile(file, 1) : file;
        if (!first.empty())
            texture = textures->get(first.c_str());
    }
    out.placement = map2d(shader, texture.get());
    if (tiled) {
        // The same change tiled() makes, so the placement reported matches the one compiled in not
        // folding the coordinates.
        out.placement.repeatU = out.placement.repeatV = false;
        out.placement.unfolded = true;
    }
    return true;
}

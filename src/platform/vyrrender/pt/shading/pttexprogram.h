// A material's texture network, compiled once into flat programs over a
// small register file and run at each hit that needs it: one program per
// set of inputs, each input a constant or a register the program fills.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/shading/ptprocedural.h"
#include "vyrrender/pt/shading/pttexture.h"

namespace vyr::pt {

// Four floats: a colour and its alpha, a point, or texture coordinates in
// x, y with 1 in w where the placement reaches (0 where it clips).
struct Vec4 {
    // Left unset by default: a program's register file is written before
    // it is read, and zeroing it at every hit would cost as much as a fetch.
    float x, y, z, w;
    Vec4() = default;
    Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Vec3 rgb() const { return Vec3(x, y, z); }
};

// Short rays about a hit for the traced textures, in the hit object's
// space.
class TexelTracer {
public:
    // Distance along the unit `direction` from `origin` to the first
    // surface within `reach`, or a negative value where none is.
    virtual float distance(const Vec3 &origin, const Vec3 &direction, float reach) const = 0;
    // Whether any surface lies along it within `reach` (cheaper).
    virtual bool blocked(const Vec3 &origin, const Vec3 &direction, float reach) const = 0;

protected:
    TexelTracer() = default;
    ~TexelTracer() = default;
};

// Which kind of ray met the surface (a ray mask's choice).
enum class RayKind : uint8_t { Camera, Bounce, Shadow };

// What a program reads of a hit.
struct TexelContext {
    float u = 0, v = 0;  // the mesh's texture coordinates
    Vec4 color{1.f, 1.f, 1.f, 1.f};  // the mesh's vertex colour, white without one
    Vec3 p;              // object-space position
    Vec3 n;              // object-space shading normal, unit
    Vec3 view;           // view-space normal (x right, y up), unit
    bool back = false;   // the ray met the back face
    RayKind ray = RayKind::Camera;
    // Width of the ray's footprint at the hit, in object units, and how
    // many of the mesh's texture units one object unit spans there.
    float footprint = 0;
    float uvPerUnit = 1;
    // Where the hit shows in the camera's frame: x right, y down, 0..1
    // across the image.
    float screenX = 0.5f, screenY = 0.5f;
    // The ray's direction in view space (x right, y up, z backward), unit.
    Vec3 eye{0.f, 0.f, -1.f};
    // Which object of the scene, which of its meshes and which material.
    uint32_t object = 0, part = 0, material = 0;
    // The scene about the hit; none where the program runs without one.
    const TexelTracer *tracer = nullptr;
    // The program's images (the first 64) that it reads as they are, where
    // its plan is at hand (TexturePlan::plainImages): no test of their
    // adjustments at each look-up.
    uint64_t plainImages = 0;
};

// The material inputs a program may drive.
enum class TexInput : uint8_t {
    BaseColor, SpecularColor, SpecularWeight, Roughness, Metallic, Transmission, Opacity, Emission,
    // Height of a bump map (in the bump program) and a tangent-space normal.
    Bump, Normal,
};
constexpr int kTexInputs = 10;

// Where a 2D placement takes its coordinates from.
enum class Projection : uint8_t { Planar, Box, Cylinder, Sphere, Uv, Camera };

struct Placement2D {
    Projection projection = Projection::Uv;
    // Object space to projection space (rows 0..2 linear, row 3 the
    // translation; points as row vectors).
    std::array<float, 12> toProjection{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Texture coordinates from the projection's (s, t): (a0 s + a1 t + a2,
    // a3 s + a4 t + a5), scale, turn, shift and flips in one. The mesh's
    // coordinates count from their middle, or with uvCorner from (0, 0)
    // (the legacy mapping's).
    bool uvCorner = false;
    std::array<float, 6> affine{1, 0, 0, 0, 1, 0};
    // The placement's own scale of a footprint.
    float footprintScale = 1;
    // Outside one repeat: repeat (wrap), else clamp to the edge, or with
    // clip nothing (w = 0).
    bool repeatU = true, repeatV = true;
    bool clipU = false, clipV = false;
    bool twoSided = true;
    // Left whole (UDIM tiles read the whole parts).
    bool unfolded = false;
    float radius = 1;  // of a cylinder, in object units
};

struct ImageSlot {
    std::shared_ptr<const Texture> texture;
    // Where the image is missing or the placement clips.
    Vec3 defaultColor{0.5f};
    // out = (scale * ((texel - 0.5) * contrast + 0.5) + bias)^(1 / gamma),
    // times colour scale.
    float gain = 1, contrast = 1, bias = 0, gamma = 1;
    Vec3 colorScale{1.f};
    // Data, not colour (a normal map): the file's values as they are.
    bool raw = false;
    // Of the UDIM set: tiles in a grid, each of its own image.
    struct Tile {
        int u = 0, v = 0;
        std::shared_ptr<const Texture> texture;
    };
    std::vector<Tile> tiles;
};

enum class TexOp : uint8_t {
    Constant,    // dst = constants[data]
    Coordinates, // dst = (u, v, 0, 1) of the mesh
    Position,    // dst = object position
    Place2D,     // dst = texture coordinates of placements[data]
    Place3D,     // dst = object position through placements3d[data]
    Image,       // dst = images[data] at coordinates a
    Tiled,       // dst = the UDIM tile of images[data] at coordinates a
    Triplanar,   // dst = triplanars[data]'s images projected three ways at position a, blended by the normal (b.x)
    Matcap,      // dst = images[data] at the view-space normal
    Multiply,    // dst = a * b
    Add,         // dst = a + b
    Mix,         // dst = a + (b - a) * c.x
    Scale,       // dst = a * constants[data].x
    Luminance,   // dst = luminance of a, in every channel
    Channel,     // dst = channel constants[data].x of a, in every channel
    Invert,      // dst = 1 - a
    Backside,    // dst = back ? b : a
    Over,        // dst = a over b by a.w: layers composited bottom up
    Procedural,  // dst = procedurals[data] at a (a texture point, or a utility's colour)
    Overlay,     // dst = b overlaid on a: 2ab where a < 0.5, else 1 - 2(1 - a)(1 - b)
    RayMask,     // dst = a for camera rays, b for bounces, c for shadow rays
    VertexColor, // dst = the mesh's vertex colour
    Cover,       // dst = a's colour with b.x as its alpha
};

struct TexInstr {
    TexOp op = TexOp::Constant;
    uint8_t dst = 0, a = 0, b = 0, c = 0;
    uint16_t data = 0;
};

struct Placement3D {
    std::array<float, 12> toTexture{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

// The three projections of a tri-planar texture, x, y, z: each its image,
// turned by its angle, then one image per width and height.
struct Triplanar {
    struct Axis {
        uint32_t image = 0;
        float invWidth = 1, invHeight = 1, cosAngle = 1, sinAngle = 0;
    };
    std::array<Axis, 3> axes;
};

// What a hit's evaluation needs of a program, worked out once from its
// code (TextureProgram::plan()).
struct TexturePlan {
    // The registers whose slopes along the surface make the bump's: of
    // `code` where inMain (the height at the hit comes from bumpCentre), of
    // bumpCode else. 0 where the height reads an operation without a slope
    // (a procedural, tri-planar, an image read as data): finite differences
    // of bumpCode instead.
    uint64_t slopes = 0;
    bool inMain = false;
    // What of the hit the code reads beyond its coordinates and position.
    bool view = false;       // the view-space normal (MatCap, the facing ratio)
    bool back = false;       // which face the ray met
    bool uvPerUnit = false;  // the mesh's texture units per object unit
    bool position = false;   // the object-space position
    bool color = false;      // the vertex colour
    bool screen = false;     // where the hit shows in the camera's frame
    // Whether it drives an input beyond the base colour, bump and normal.
    bool beyondColour = false;
    // Of the first 64 images, those without adjustments.
    uint64_t plainImages = 0;
};

class TextureProgram {
public:
    static constexpr int kRegisters = 48;
    static constexpr uint8_t kConstant = 0xFF;

    // Code and tables, as the compiler writes them.
    std::vector<TexInstr> code;
    // Run on its own three times for a bump map's finite differences.
    std::vector<TexInstr> bumpCode;
    std::vector<Vec4> constants;
    std::vector<Placement2D> placements;
    std::vector<Placement3D> placements3d;
    std::vector<ImageSlot> images;
    std::vector<Triplanar> triplanars;
    std::vector<Procedural> procedurals;
    // Per input: the register of `code` (or, for Bump, of bumpCode) that
    // holds it, or kConstant.
    std::array<uint8_t, kTexInputs> output;
    // A label stack's layers, the top one first: the register of `code`
    // that holds each one's coverage, kConstant for a layer that shows
    // nowhere.
    std::vector<uint8_t> layers;
    // Where set, the register of `code` that holds the bump height at the
    // hit itself (the bump network compiled there too): one run of
    // bumpCode fewer.
    uint8_t bumpCentre = kConstant;
    // Object units of height of a bump texel of 1.
    float bumpScale = 1.f;
    // Normal maps: the tangent-space normal's strength.
    float normalScale = 1.f;
    // Where set, the bump bends no normal: the tilt it would give, times
    // bumpRoughness, adds to the roughness instead.
    bool bumpToRoughness = false;
    float bumpRoughness = 1.f;

    TextureProgram() { output.fill(kConstant); }

    bool drives(TexInput input) const { return output[size_t(input)] != kConstant; }
    // Whether anything but the bump and normal needs `code` run.
    bool empty() const { return code.empty() && bumpCode.empty(); }
    // Runs `code` into regs (kRegisters of them).
    void run(const TexelContext &context, Vec4 *regs) const { run(code, context, regs); }
    // The same, and for the registers in `mask` their slopes along the
    // surface's two directions: moving by one in the mesh's u (v) moves the
    // position by dpdu (dpdv). What `bump` says which code.
    void runWithSlopes(bool bump, const TexelContext &context, const Vec3 &dpdu, const Vec3 &dpdv, uint64_t mask,
                       Vec4 *regs, Vec4 *du, Vec4 *dv) const;
    // The bump height at the context.
    float height(const TexelContext &context, Vec4 *regs) const;
    TexturePlan plan() const;
    // Every image the program reads (tiles included), for the cache's
    // records and the tests.
    std::vector<std::shared_ptr<const Texture>> textures() const;
    // Whether the code refers only to registers it wrote before and to
    // tables it has: the compiler's output always does; a check for any
    // program handed in.
    bool valid() const;

private:
    template <bool kSlopes>
    void execute(const std::vector<TexInstr> &program, const TexelContext &context, Vec4 *regs, const Vec3 *dp,
                 uint64_t mask, Vec4 *du, Vec4 *dv) const;
    void run(const std::vector<TexInstr> &program, const TexelContext &context, Vec4 *regs) const;
};

// The placement's own coordinates (s, t) at a hit, before its affine map:
// the mesh's (centred, or from their corner with uvCorner), the frame's
// about its middle, or two axes of the projection.
void projectCoordinates(const Placement2D &placement, const TexelContext &context, float &s, float &t);
// Texture coordinates of a placement at a hit (w 0 where it clips).
Vec4 placeCoordinates(const Placement2D &placement, const TexelContext &context);
// The same, and their slopes along the surface's directions dp[0], dp[1]
// (unfolded: a repeat's seam has none).
Vec4 placeCoordinates(const Placement2D &placement, const TexelContext &context, const Vec3 *dp, Vec4 &du,
                      Vec4 &dv);

}  // namespace vyr::pt

// Plain diffuse, glossy-conductor, smooth-glass and layered (diffuse under
// a glossy dielectric) bounces of several paths shaded side by side, in four SSE2 lanes or, where the processor
// has AVX2, eight, or with AVX-512, sixteen. The lanes read the hit's
// records through plain pointers and give back plain arrays: the wider
// builds are compiled apart and must share no inline code with the rest.
#pragma once

#include <cstdint>

namespace vyr::pt::diffuse {

constexpr int kMaxLanes = 16;

// What every lane of a batch meets (World::PlainKind).
enum Surface : uint8_t { kDiffuse = 1, kConductor = 2, kGlass = 3, kLayered = 4 };

struct Lanes {
    // The triangle's three vertices: position, then normal, as floats.
    const float *vertex[3][kMaxLanes];
    // An instance's 3x4 transform, column by column, then the columns of its
    // normal matrix: 21 floats.
    const float *transform[kMaxLanes];
    alignas(64) float u[kMaxLanes], v[kMaxLanes];
    alignas(64) float direction[3][kMaxLanes];
    alignas(64) float beta[3][kMaxLanes];
    // The diffuse albedo, a conductor's reflectance at normal incidence or
    // glass's tint.
    alignas(64) float albedo[3][kMaxLanes];
    // A conductor's glossy weight at grazing incidence and roughness,
    // glass's weight and index of refraction, or a layered surface's
    // glossy layer's reflectance at normal incidence and roughness.
    alignas(64) float weight[kMaxLanes], shape[kMaxLanes];
    // A layered surface's glossy tint (read only by kLayered).
    alignas(64) float specular[3][kMaxLanes];
    alignas(64) uint32_t smoothNormals[kMaxLanes];  // all ones where the mesh has normals
    alignas(64) uint32_t key[kMaxLanes], reversedIndex[kMaxLanes], depth[kMaxLanes];
    int rouletteDepth = 0;
    float minSurvival = 0;
    Surface surface = kDiffuse;
    // Whether to draw the light sample's numbers too, and with them the
    // choice among the lights (the sun and directional lanes have one light
    // only).
    bool lightSamples = false;
    bool lightChoice = false;
    // Textured lanes: where `bent` is all ones, the object-space normal in
    // `base` that the textures gave takes the mesh's place; where `bends`
    // is too, a bump first tilts it by the height's slopes along the
    // surface's directions dpdu, dpdv. Read only where anyBent.
    bool anyBent = false;
    alignas(64) uint32_t bent[kMaxLanes], bends[kMaxLanes];
    alignas(64) float base[3][kMaxLanes], dpdu[3][kMaxLanes], dpdv[3][kMaxLanes], slope[2][kMaxLanes];
};

// What a texture program reads of the hits of `Lanes` (their triangles,
// barycentrics, transforms and directions), worked out side by side as
// World::evaluateTextures() does one at a time: the mesh's texture
// coordinates and object-space point, the shading normal (the mesh's where
// `Lanes::smoothNormals` and finite, else the winding's), the winding's unit
// normal, the texture units per object unit, the surface's directions per
// unit of u and v, and lane bits: the ray meets the back face; those
// directions are spanned by the coordinates (else the caller's frame).
struct TexelFrame {
    alignas(64) float u[kMaxLanes], v[kMaxLanes];
    alignas(64) float p[3][kMaxLanes], n[3][kMaxLanes], face[3][kMaxLanes];
    alignas(64) float uvPerUnit[kMaxLanes];
    alignas(64) float dpdu[3][kMaxLanes], dpdv[3][kMaxLanes];
    unsigned back = 0, spanned = 0;
};

// A texture program the lanes run side by side, as TextureProgram::run()
// with slopes runs it one hit at a time: placements on the mesh's
// coordinates, plain opaque images and luminances (World::lanesProgram()
// says which programs are of this kind and makes this record of them).
struct TexelProgram {
    enum Kind : uint8_t { kPlace, kImage, kLuminance };
    struct Op {
        Kind kind = kPlace;
        uint8_t dst = 0, a = 0, data = 0;
    };
    static constexpr int kMaxOps = 8, kMaxTables = 4, kMaxLevels = 16;
    int ops = 0;
    Op op[kMaxOps];
    struct Place {
        float affine[6];
        float footprintScale = 1.f;
        bool corner = false, repeatU = true, repeatV = true, clipU = false, clipV = false, twoSided = true;
        bool unfolded = false;
    };
    Place place[kMaxTables];
    // An image's levels, the image itself first: three floats a texel.
    struct Image {
        const float *rgb[kMaxLevels];
        int width[kMaxLevels], height[kMaxLevels];
        int mips = 0;
        // Texels along the image's longer side.
        float largest = 0.f;
        float defaultColor[3];
    };
    Image image[kMaxTables];
    // The registers that hold the colour and the bump height, where the
    // program drives them.
    uint8_t colour = 0, bump = 0;
    bool colours = false, bumps = false;
    // Object units of height of a bump texel of 1.
    float bumpScale = 1.f;
};
// Where the lanes of `frame` read their textures: a footprint each (in
// object units); what they give, the colour and the bump height's slopes
// along u and v (unscaled), and the lanes they leave to the one-path code
// (a coordinate outside the texel rules they follow).
struct TexelRun {
    alignas(64) float footprint[kMaxLanes];
    alignas(64) float colour[3][kMaxLanes];
    alignas(64) float slope[2][kMaxLanes];
    // Lanes to run, and of those the ones left over.
    unsigned lanes = 0, fallback = 0;
};

struct Result {
    alignas(64) float beta[3][kMaxLanes];
    alignas(64) float origin[3][kMaxLanes];
    alignas(64) float direction[3][kMaxLanes];
    alignas(64) float normal[3][kMaxLanes];
    // The surface point and the geometric normal on the side the path came
    // from, for light sampled there.
    alignas(64) float point[3][kMaxLanes];
    alignas(64) float facing[3][kMaxLanes];
    alignas(64) float pdf[kMaxLanes];
    // With Lanes::lightSamples the draws of dim::kLight, with
    // Lanes::lightChoice that of dim::kLightChoice.
    alignas(64) float lightChoice[kMaxLanes], light[2][kMaxLanes];
    // Of a layered surface, what its Bsdf made of wo (see LayeredLobes):
    // the frame's tangents about `normal`, wo in the frame, the diffuse
    // lobe's scale and odds, Smith's lambda of wo and the glossy density's
    // scale.
    alignas(64) float tangent[3][kMaxLanes], bitangent[3][kMaxLanes], wo[3][kMaxLanes];
    alignas(64) float diffuseScale[kMaxLanes], diffuseOdds[kMaxLanes], lambdaO[kMaxLanes], pdfScale[kMaxLanes];
    // Lane bits: left to the one-path code; going on to a next ray.
    unsigned unbatched = 0, alive = 0;
};

// Camera ray positions jittered in their pixel blocks: x0 + u w, y0 + v h
// with (u, v) the draw of PathSampler::get2D() at dim::kJitter. The arrays
// hold n entries and are read and written up to n rounded up to kMaxLanes.
constexpr int kMaxJitter = 256 + kMaxLanes;
struct Jitter {
    alignas(64) float x0[kMaxJitter], y0[kMaxJitter], w[kMaxJitter], h[kMaxJitter];
    alignas(64) uint32_t key[kMaxJitter];
    uint32_t reversedIndex = 0;
};

// A pinhole camera's rays through those jittered positions, as
// CameraModel::generate() makes them, written as eight floats a ray
// (origin, direction, tnear, tfar) up to n rounded up to kMaxLanes.
struct Pinhole {
    float axis[3][3];
    float origin[3];
    float invWidth, invHeight, halfW, halfH;
};
// What a path that leaves the scene after a bounce sees of an environment
// map, as EnvironmentMap::radiance(direction, hot, hotPdf) gives it, for n
// directions (read up to n rounded up to kMaxLanes). A lane that the one-path code
// would take by another way (a direction straight up or down, one not
// finite) has its bit set in SkyLanes::fallback, its results unset.
struct Sky {
    const float *texels = nullptr;  // four floats a texel: radiance, sampling weight
    const float *rowSin = nullptr;  // a row's sin(theta)
    int width = 0, height = 0;
    float cosRot = 1.f, sinRot = 0.f;
    float hotLevel = 0.f, hotWeightLevel = 0.f, invHotMean = 0.f;
    // The hot part's alias table (keep, alias) and its texels' places and
    // densities (x, y, density), hotCount of each.
    const float *hotTable = nullptr, *hotPlaces = nullptr;
    int hotCount = 0;
    // EnvironmentMap::hotAbove()'s cone.
    float hotAxis[3] = {0.f, 0.f, 0.f};
    float hotLimit = -2.f;
};
constexpr int kMaxSky = 256 + kMaxLanes;
struct SkyLanes {
    alignas(64) float direction[3][kMaxSky];
    // The path's throughput, the density of its last bounce and the share
    // of light sampling that took the hot part there (zero for none).
    alignas(64) float beta[3][kMaxSky];
    alignas(64) float lastPdf[kMaxSky], selection[kMaxSky];
    // Where each direction reads the map, its sin(theta) and the lanes
    // left to the one-path code: written by LaneBuild::skyPlaces.
    alignas(64) float u[kMaxSky], v[kMaxSky], sinTheta[kMaxSky];
    alignas(64) uint32_t fallback[kMaxSky / 32 + 1];
};
struct SkyResult {
    // What the path gains: beta times the radiance, its hot part weighed
    // by MIS against the light sample.
    alignas(64) float gain[3][kMaxSky];
    alignas(64) float radiance[3][kMaxSky];
    alignas(64) float hot[3][kMaxSky];
    alignas(64) float hotPdf[kMaxSky];
};

// A batched diffuse or conductor bounce's light sample where the map's hot
// part is the only light, for the lanes of `in` and their shading `r` (its
// light draws among them): as PathIntegrator::laneLight() weighs it up to
// the shadow ray. A lane in `cast` casts that ray from origin along direction;
// unoccluded it brings contribution * (its transmittance) * scale. A lane
// in `alone` is left to the one-path code, with this sample (direction,
// radiance, pdf) as its draw. Where no lane faces the hot part at all, no
// lane is in either, and nothing else is set.
struct SunResult {
    alignas(64) float direction[3][kMaxLanes];
    alignas(64) float radiance[3][kMaxLanes];
    alignas(64) float pdf[kMaxLanes];
    alignas(64) float origin[3][kMaxLanes];
    alignas(64) float contribution[3][kMaxLanes];
    alignas(64) float scale[kMaxLanes];
    unsigned cast = 0, alone = 0;
};

// The same for light samples drawn lane by lane (a directional sun's, a
// lamp's, an emitter's): towards direction, of that radiance and density,
// and lane masks (all ones) where there is a sample and where it is of a
// point or a direction, which nothing else draws. The lanes face every
// one of these lights.
struct LightDraws {
    alignas(64) float direction[3][kMaxLanes];
    alignas(64) float radiance[3][kMaxLanes];
    alignas(64) float pdf[kMaxLanes];
    alignas(64) uint32_t drawn[kMaxLanes], delta[kMaxLanes];
};

// The same where one directional light is all the light sampling picks
// (LightSampler::soleDirectional()), its sample drawn in the lanes too from
// their light draws: about the direction towards it, in the cone of cosMax
// where that is below one, the cosine and sine of each lane's angle about
// it given (2 pi times its second draw, one lane at a time).
struct Directional {
    float t[3], b[3], n[3];  // the frame about the direction towards the light
    float towards[3];
    float power[3];
    float cosMax = 1.f, pdf = 0.f;
};

// A camera ray's light samples on the shadow-catching ground where a plain
// sky is all that light sampling there picks (LightSampler::
// soleEnvironmentSelection()): from the samplers' draws at `dimension`
// (PathSampler::get2D()), the sky's cosine-weighted direction about the
// frame's n, its radiance of that luminance, and the sample's weight as
// PathIntegrator::groundLight() takes it (luminance times the direction's
// height over the density); `counts` has the bits of the lanes where the
// ground counts it.
struct GroundSky {
    float t[3], b[3], n[3];
    float selection = 1.f, luminance = 0.f;
};
struct GroundDraws {
    alignas(64) uint32_t key[kMaxLanes], reversedIndex[kMaxLanes];
};
struct GroundSample {
    alignas(64) float direction[3][kMaxLanes];
    alignas(64) float weight[kMaxLanes];
    unsigned counts = 0;
};

// 16 where the sixteen-lane build runs on this processor (AVX-512 there
// and kept by the system), else 8 where the eight-lane build (AVX2) does,
// else 4.
int lanes();

// One width's build of the lanes above, so that a caller picks the width
// once instead of at each call.
struct LaneBuild {
    // The first `lanes` of `in`.
    void (*shade)(const Lanes &, Result &);
    void (*texelFrame)(const Lanes &, TexelFrame &);
    void (*texels)(const TexelProgram &, const TexelFrame &, TexelRun &);
    void (*jitter)(const Jitter &, int, float *, float *);
    void (*pinholeRays)(const Jitter &, const Pinhole &, int, float *);
    // First the places the directions read, the map's texels there
    // fetched ahead; then, once other work has given the fetches time, the
    // rest.
    void (*skyPlaces)(const Sky &, SkyLanes &, int);
    void (*sky)(const Sky &, const SkyLanes &, int, SkyResult &);
    void (*sun)(const Sky &, const Lanes &, const Result &, SunResult &);
    void (*drawnLight)(const Lanes &, const Result &, const LightDraws &, SunResult &);
    void (*directional)(const Directional &, const Lanes &, const Result &, const float *, const float *, SunResult &);
    void (*groundSky)(const GroundSky &, const GroundDraws &, uint32_t, GroundSample &);
    // For a batch's light draws u, the cosine and sine of 2 pi u, the angle
    // about a directional light's cone (sampleUniformCone()), as the C
    // library gives them: only where coneTurnsExact(). Null in the
    // four-lane build.
    void (*coneTurns)(const float *, float *, float *);
};
// Hidden: the tests link this code beside the render library, which holds
// it too; each copy keeps its tables to itself rather than one name being
// defined twice in the program.
extern const LaneBuild kLanes4 __attribute__((visibility("hidden"))), kLanes8 __attribute__((visibility("hidden"))),
    kLanes16 __attribute__((visibility("hidden")));
// The build of `width` lanes (4, 8 or 16, at most lanes()).
const LaneBuild &laneBuild(int width);
// Whether the processor runs the coneTurns of the builds up to lanes() and
// they give the library's numbers (checked once, on draws spread over all
// quarter turns).
bool coneTurnsExact();

}  // namespace vyr::pt::diffuse

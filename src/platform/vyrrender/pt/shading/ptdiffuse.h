// Plain diffuse bounces of several paths shaded side by side, in four SSE2
// lanes or, where the processor has AVX2, eight. The lanes read the hit's
// records through plain pointers and give back plain arrays: the AVX2 code
// is built apart and must share no inline code with the rest.
#pragma once

#include <cstdint>

namespace vyr::pt::diffuse {

constexpr int kMaxLanes = 8;

struct Lanes {
    // The triangle's three vertices: position, then normal, as floats.
    const float *vertex[3][kMaxLanes];
    // An instance's 3x4 transform, column by column, then the columns of its
    // normal matrix: 21 floats.
    const float *transform[kMaxLanes];
    alignas(32) float u[kMaxLanes], v[kMaxLanes];
    alignas(32) float direction[3][kMaxLanes];
    alignas(32) float beta[3][kMaxLanes];
    alignas(32) float albedo[3][kMaxLanes];
    alignas(32) uint32_t smoothNormals[kMaxLanes];  // all ones where the mesh has normals
    alignas(32) uint32_t key[kMaxLanes], reversedIndex[kMaxLanes], depth[kMaxLanes];
    int rouletteDepth = 0;
    float minSurvival = 0;
};

struct Result {
    alignas(32) float beta[3][kMaxLanes];
    alignas(32) float origin[3][kMaxLanes];
    alignas(32) float direction[3][kMaxLanes];
    alignas(32) float normal[3][kMaxLanes];
    // The surface point and the geometric normal on the side the path came
    // from, for light sampled there.
    alignas(32) float point[3][kMaxLanes];
    alignas(32) float facing[3][kMaxLanes];
    alignas(32) float pdf[kMaxLanes];
    // Lane bits: left to the one-path code; going on to a next ray.
    unsigned unbatched = 0, alive = 0;
};

// The first `lanes` of `in` (4 or 8).
void shade4(const Lanes &in, Result &out);
void shade8(const Lanes &in, Result &out);

// Camera ray positions jittered in their pixel blocks: x0 + u w, y0 + v h
// with (u, v) the draw of PathSampler::get2D() at dim::kJitter. The arrays
// hold n entries and are read and written up to n rounded up to 8.
constexpr int kMaxJitter = 256 + 8;
struct Jitter {
    alignas(32) float x0[kMaxJitter], y0[kMaxJitter], w[kMaxJitter], h[kMaxJitter];
    alignas(32) uint32_t key[kMaxJitter];
    uint32_t reversedIndex = 0;
};
void jitter4(const Jitter &in, int n, float *x, float *y);
void jitter8(const Jitter &in, int n, float *x, float *y);

// A pinhole camera's rays through those jittered positions, as
// CameraModel::generate() makes them, written as eight floats a ray
// (origin, direction, tnear, tfar) up to n rounded up to 8.
struct Pinhole {
    float axis[3][3];
    float origin[3];
    float invWidth, invHeight, halfW, halfH;
};
void pinholeRays4(const Jitter &in, const Pinhole &camera, int n, float *rays);
void pinholeRays8(const Jitter &in, const Pinhole &camera, int n, float *rays);
// 8 where shade8() runs on this processor, else 4.
int lanes();

}  // namespace vyr::pt::diffuse

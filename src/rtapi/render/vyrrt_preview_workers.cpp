/*
 * Traces the pixels of a preview frame and turns them into bytes. Each thread enters run, lets its
 * worker prepare itself, and walks its own rows; pixel then asks the worker for sample positions
 * and seeds, sums the traced colours and applies scale, clamp and gamma. The grid and jitter
 * workers differ only in where samples lie, how they are seeded and how the sum is scaled. Threads
 * write to separate rows and separate jitter slots, so no lock is taken.
 */
#include "rtapi/render/vyrrt_preview_workers.h"

#include <algorithm>
#include <cmath>

#include "rtapi/render/vyrrt_lanes4.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

constexpr uint32_t kGridSeedStep = 1103515245u;
constexpr uint32_t kJitterSeedStep = 979797u;
constexpr uint32_t kJitterSeed = 100u;
// Just under 256, so that truncation maps 1.0 to 255 and still gives the top value a share of the
// range; 0.5 becomes 127.
constexpr float kByteScale = 255.99f;

constexpr double kGrid4[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
constexpr double kGrid16[16][2] = {
    {0.125, 0.125}, {0.375, 0.125}, {0.625, 0.125}, {0.875, 0.125}, {0.125, 0.375}, {0.375, 0.375},
    {0.625, 0.375}, {0.875, 0.375}, {0.125, 0.625}, {0.375, 0.625}, {0.625, 0.625}, {0.875, 0.625},
    {0.125, 0.875}, {0.375, 0.875}, {0.625, 0.875}, {0.875, 0.875},
};

// Limits the upper end only. The input must not be negative, which both callers ensure with a max
// against 0.
uint8_t toByte(float p) { return uint8_t(std::min(1.f, p) * kByteScale); }

} // namespace

uint8_t vyrRT_preview_worker::channel_byte(float sum, float scale, float inverse_gamma)
{
    const vyrRT_lanes4 v = vyrRT_lanes4::all(std::max(0.f, sum * scale));
    return toByte(v.pow_approx(inverse_gamma).v[0]);
}

void vyrRT_preview_worker::run(vyrRay *ray, int32_t index)
{
    thread_begin(ray, index);
    // With 20 rows, thread 3 takes rows 3, 11 and 19. An index at or beyond the height gets no
    // rows.
    for (uint32_t y = uint32_t(index); y < m_height; y += kVyrPreviewThreads)
        for (uint32_t x = 0; x < m_width; ++x)
            pixel(ray, index, x, y);
}

void vyrRT_preview_worker::pixel(vyrRay *ray, int32_t thread, uint32_t x, uint32_t y)
{
    vyrRT_lanes4 sum;
    float coverage = 0.f;
    const uint32_t base = seed_base(x, y);
    const int32_t count = sample_count();
    for (int32_t i = 0; i < count; ++i) {
        const Sample s = sample(thread, i, base);
        if (ray->context)
            ray->context->sample = uint32_t(i);
        // Restarting the random sequence for each sample ties it to pixel and sample index, not to
        // what the ray traced before.
        vyr_ray_sample_begin(ray, s.seed);
        vyrColor colour;
        ray->trace_primary(&colour, int32_t(x), int32_t(y), s.dx, s.dy);
        sum = sum + vyrRT_lanes4{{colour.r, colour.g, colour.b, 0.f}};
        coverage += ray->coverage;
    }
    // Negative radiance is clamped before the approximate power.
    const float k = scale();
    vyrRT_lanes4 v = sum * k;
    for (float &lane : v.v)
        lane = std::max(0.f, lane);
    const vyrRT_lanes4 p = v.pow_approx(m_inverse_gamma);
    // Widened to size_t before multiplying, so large images do not wrap in 32 bits. With width
    // 100, pixel (5, 2) starts at byte 820.
    uint8_t *out = m_target + (size_t(y) * m_width + x) * 4;
    for (int c = 0; c < 3; ++c)
        out[c] = toByte(p.v[c]);
    // Alpha is the mean coverage, without brightness or gamma: 3 of 4 samples covered gives 0.75
    // and byte 191.
    out[3] = uint8_t(coverage * kByteScale / float(count));
}

vyrRT_preview_worker::Sample vyrRT_preview_grid_worker::sample(int32_t, int32_t index, uint32_t base) const
{
    return {m_offsets[index][0], m_offsets[index][1], base + uint32_t(index) * kGridSeedStep};
}

vyrRT_preview_grid4_worker::vyrRT_preview_grid4_worker(uint8_t *target, uint32_t width, uint32_t height,
                                                       float brightness, float inverse_gamma)
    : vyrRT_preview_grid_worker(4, kGrid4, target, width, height, brightness, inverse_gamma)
{
}

vyrRT_preview_grid16_worker::vyrRT_preview_grid16_worker(uint8_t *target, uint32_t width, uint32_t height,
                                                         float brightness, float inverse_gamma)
    : vyrRT_preview_grid_worker(16, kGrid16, target, width, height, brightness, inverse_gamma)
{
}

vyrRT_preview_jitter_worker::vyrRT_preview_jitter_worker(uint8_t *target, uint32_t width, uint32_t height,
                                                         float brightness, float inverse_gamma, int32_t samples)
    : vyrRT_preview_worker(target, width, height, brightness, inverse_gamma), m_n(grid_size(samples))
{
}

// Rounds down to a square: 9 and 10 samples both give 3, so 9 are traced. Zero and negative counts
// give 1, which keeps the divisions by m_n valid.
int32_t vyrRT_preview_jitter_worker::grid_size(int32_t samples)
{
    const float root = std::sqrt(float(std::max(0, samples)));
    return std::max(1, int32_t(root));
}

// A fixed seed makes the jitter independent of earlier use of the ray. The thread index must stay
// below kVyrPreviewThreads, the size of the table.
void vyrRT_preview_jitter_worker::thread_begin(vyrRay *ray, int32_t thread)
{
    vyr_ray_sample_begin(ray, kJitterSeed);
    m_jitter[thread][0] = vyr_ray_random(ray);
    m_jitter[thread][1] = vyr_ray_random(ray);
}

vyrRT_preview_worker::Sample vyrRT_preview_jitter_worker::sample(int32_t thread, int32_t index, uint32_t base) const
{
    // With m_n 3 and jitter (0.5, 0.5), index 5 is column 2, row 1 and lands at about (0.83, 0.5).
    const int32_t i = index % m_n, j = index / m_n;
    return {(i + m_jitter[thread][0]) / m_n, (j + m_jitter[thread][1]) / m_n, base + uint32_t(index) * kJitterSeedStep};
}

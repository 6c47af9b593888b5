// The preview's worker threads: each renders rows t, t + 8, ... of the
// target buffer, several samples per pixel, into 8-bit RGBA.
#pragma once

#include <cstdint>

#include "vyrrender/render/vyrraythread.h"

// Threads of one preview frame; rows are dealt out by this stride.
constexpr int32_t kVyrPreviewThreads = 8;

// What every worker shares: the target and the tone of the bytes.
class vyrRT_preview_worker : public vyrRay_thread {
public:
    vyrRT_preview_worker(uint8_t *target, uint32_t width, uint32_t height, float brightness, float inverse_gamma)
        : m_target(target), m_width(width), m_height(height), m_brightness(brightness), m_inverse_gamma(inverse_gamma)
    {
    }
    ~vyrRT_preview_worker() override { wait_for_threads(); }

    // Seed of a pixel's first sample, in wrapping 32-bit arithmetic.
    static uint32_t seed_base(uint32_t x, uint32_t y) { return (x * x * x - y) * 347u + y * y * 65537u; }
    // One channel: v = max(0, sum * scale) through the approximate power.
    static uint8_t channel_byte(float sum, float scale, float inverse_gamma);

protected:
    struct Sample {
        double dx, dy;
        uint32_t seed;
    };
    // Samples of one pixel; `scale` turns their sums into colour.
    virtual int32_t sample_count() const = 0;
    virtual Sample sample(int32_t thread, int32_t index, uint32_t base) const = 0;
    virtual float scale() const = 0;
    // Before the thread's first row.
    virtual void thread_begin(vyrRay *, int32_t) {}

    void run(vyrRay *ray, int32_t index) override;
    float brightness() const { return m_brightness; }

private:
    void pixel(vyrRay *ray, int32_t thread, uint32_t x, uint32_t y);

    uint8_t *m_target;
    uint32_t m_width, m_height;
    float m_brightness, m_inverse_gamma;
};

// Fixed 2 x 2 or 4 x 4 grids; brightness comes divided by the count.
class vyrRT_preview_grid_worker : public vyrRT_preview_worker {
public:
    // `offsets`: `count` pairs of sub-pixel x, y.
    vyrRT_preview_grid_worker(int32_t count, const double (*offsets)[2], uint8_t *target, uint32_t width,
                              uint32_t height, float brightness, float inverse_gamma)
        : vyrRT_preview_worker(target, width, height, brightness, inverse_gamma), m_count(count), m_offsets(offsets)
    {
    }

protected:
    int32_t sample_count() const override { return m_count; }
    Sample sample(int32_t thread, int32_t index, uint32_t base) const override;
    float scale() const override { return brightness(); }

private:
    int32_t m_count;
    const double (*m_offsets)[2];
};

class vyrRT_preview_grid4_worker : public vyrRT_preview_grid_worker {
public:
    vyrRT_preview_grid4_worker(uint8_t *target, uint32_t width, uint32_t height, float brightness, float inverse_gamma);
};

class vyrRT_preview_grid16_worker : public vyrRT_preview_grid_worker {
public:
    vyrRT_preview_grid16_worker(uint8_t *target, uint32_t width, uint32_t height, float brightness,
                                float inverse_gamma);
};

// An n x n grid, n = max(1, floor(sqrt(samples))), jittered once per thread.
class vyrRT_preview_jitter_worker : public vyrRT_preview_worker {
public:
    vyrRT_preview_jitter_worker(uint8_t *target, uint32_t width, uint32_t height, float brightness,
                                float inverse_gamma, int32_t samples);
    static int32_t grid_size(int32_t samples);

protected:
    int32_t sample_count() const override { return m_n * m_n; }
    Sample sample(int32_t thread, int32_t index, uint32_t base) const override;
    float scale() const override { return brightness() / float(m_n * m_n); }
    void thread_begin(vyrRay *ray, int32_t thread) override;

private:
    int32_t m_n;
    // Per thread: the jitter drawn before its first row.
    float m_jitter[kVyrPreviewThreads][2] = {};
};

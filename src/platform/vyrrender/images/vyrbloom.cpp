/*
 * Applies up to three effects to an interleaved float image in place, each working on the result
 * of the one before. For the halo, the light above the threshold is taken out of a colour channel,
 * blurred in a plane of its own and added back. The blur runs along rows and then along columns,
 * which gives the two-dimensional Gaussian at far less cost. Channel shift and corner darkening
 * follow, so they act on the halo too.
 */
#include "vyrrender/images/vyrbloom.h"

#include <algorithm>
#include <cmath>

namespace {

// Wide halos are cut at three standard deviations and at this size.
constexpr int kMaxHalf = 512;

// Weights for offsets -half to half, scaled to sum to 1 so that the blur neither adds nor loses
// light. A sigma of 4 gives half = 12 and 25 weights.
std::vector<float> gaussian(float sigma)
{
    const int half = std::min(kMaxHalf, int(std::ceil(3.0f * sigma)));
    std::vector<float> weights(size_t(2 * half + 1));
    float sum = 0.0f;
    for (int k = -half; k <= half; ++k)
        sum += weights[size_t(k + half)] = std::exp(-0.5f * float(k * k) / (sigma * sigma));
    for (float &w : weights)
        w /= sum;
    return weights;
}

// Mirrors an index into [0, n) so that light scattered past a border comes back.
int reflect(int j, int n)
{
    // A kernel wider than the image can need several turns: with n = 4, -6 becomes 5 and then 2.
    // The border value is repeated, so -1 becomes 0.
    while (j < 0 || j >= n)
        j = j < 0 ? -j - 1 : 2 * n - j - 1;
    return j;
}

// Scatters `in` (n values `stride` apart) into `out` with the kernel.
void scatter(const float *in, float *out, int n, int stride, const std::vector<float> &weights)
{
    const int half = int(weights.size() / 2);
    for (int i = 0; i < n; ++i) {
        const float v = in[size_t(i) * size_t(stride)];
        // Unlit values add nothing, and skipping them saves the whole kernel loop wherever the
        // image is below the threshold.
        if (v == 0.0f)
            continue;
        for (int k = -half; k <= half; ++k)
            out[size_t(reflect(i + k, n)) * size_t(stride)] += v * weights[size_t(k + half)];
    }
}

// `temp` is scratch of the plane's size.
void blur(std::vector<float> &plane, std::vector<float> &temp, int width, int height, const std::vector<float> &weights)
{
    // scatter only adds to its output, and `temp` still holds the previous channel's rows.
    std::fill(temp.begin(), temp.end(), 0.0f);
    for (int y = 0; y < height; ++y)
        scatter(&plane[size_t(y) * size_t(width)], &temp[size_t(y) * size_t(width)], width, 1, weights);
    // The rows now live in `temp`; the plane must be empty before the columns are added into it.
    std::fill(plane.begin(), plane.end(), 0.0f);
    for (int x = 0; x < width; ++x)
        scatter(&temp[size_t(x)], &plane[size_t(x)], height, width, weights);
}

void vignette(std::vector<float> &pixels, int width, int height, int channels, const vyrBloom_params &params)
{
    const float cx = 0.5f * float(width), cy = 0.5f * float(height);
    const float colour[3] = {params.vignetting_color.r, params.vignetting_color.g, params.vignetting_color.b};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Measured at pixel centres: in an image 400 wide, x = 0 gives dx = -0.9975.
            const float dx = (float(x) + 0.5f - cx) / cx, dy = (float(y) + 0.5f - cy) / cy;
            // 0 in the centre, 1 in the corners.
            const float w = std::clamp(params.vignetting_intensity * 0.5f * (dx * dx + dy * dy), 0.0f, 1.0f);
            float *p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
            for (int c = 0; c < 3; ++c)
                p[c] = p[c] * (1.0f - w) + colour[c] * w;
        }
    }
}

// Bilinear sample of channel c at (x, y) in pixel units, clamped to the image.
float sample(const std::vector<float> &pixels, int width, int height, int channels, int c, float x, float y)
{
    // Clamping first keeps x0 and y0 inside the image; on the last column or row the second
    // neighbour is the pixel itself.
    x = std::clamp(x, 0.0f, float(width - 1));
    y = std::clamp(y, 0.0f, float(height - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int px, int py) { return pixels[(size_t(py) * size_t(width) + size_t(px)) * size_t(channels) + size_t(c)]; };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

void aberration(std::vector<float> &pixels, int width, int height, int channels, const vyrBloom_params &params)
{
    const float shares[3] = {params.ca_color.r, params.ca_color.g, params.ca_color.b};
    // Centre in pixel indices, as sample takes them, hence the -1 that vignette does not have.
    const float cx = 0.5f * float(width - 1), cy = 0.5f * float(height - 1);
    // Samples must come from the unshifted image, as `pixels` is overwritten while neighbours
    // still need its old values.
    const std::vector<float> source = pixels;
    for (int c = 0; c < 3; ++c) {
        // A strength of 2 with shares 1, 0.1 and -0.5 gives 1.02, 1.002 and 0.99. Each target
        // pixel looks up its source, so the distance from the centre is divided by this factor.
        const float magnify = 1.0f + 0.01f * params.ca_strength * shares[c];
        if (!std::isfinite(magnify) || magnify <= 0.0f || magnify == 1.0f)
            continue;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)] =
                    sample(source, width, height, channels, c, cx + (float(x) - cx) / magnify,
                           cy + (float(y) - cy) / magnify);
    }
}

} // namespace

void vyr_bloom_apply(std::vector<float> &pixels, int width, int height, int channels, const vyrBloom_params &params)
{
    // A buffer that does not match its stated dimensions is left untouched.
    if (width <= 0 || height <= 0 || channels < 3 || pixels.size() != size_t(width) * size_t(height) * size_t(channels))
        return;
    const float intensity = std::clamp(params.intensity, 0.0f, 1.0f);
    const size_t count = size_t(width) * size_t(height);
    if (intensity > 0.0f && params.radius > 0.0f && std::isfinite(params.radius)) {
        const std::vector<float> weights = gaussian(params.radius);
        std::vector<float> bright(count), temp(count);
        for (int c = 0; c < 3; ++c) {
            for (size_t i = 0; i < count; ++i) {
                float &v = pixels[i * size_t(channels) + size_t(c)];
                // With threshold 1 and intensity 0.5, a value of 3 gives 1 to the halo and keeps
                // 2. Infinities and NaNs give nothing, as the blur would spread them over their
                // surroundings.
                bright[i] = std::isfinite(v) ? std::max(0.0f, v - params.threshold) * intensity : 0.0f;
                v -= bright[i];
            }
            blur(bright, temp, width, height, weights);
            for (size_t i = 0; i < count; ++i)
                pixels[i * size_t(channels) + size_t(c)] += bright[i];
        }
    }
    if (params.ca_strength != 0.0f && std::isfinite(params.ca_strength))
        aberration(pixels, width, height, channels, params);
    if (params.vignetting_intensity > 0.0f)
        vignette(pixels, width, height, channels, params);
}

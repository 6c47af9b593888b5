// The CPU kernels that need neighbouring pixels: bloom over a separable
// blur, and chromatic aberration. They work on whole images only, which
// puts the whole program into whole-image mode.
#pragma once

#include <vector>

#include "kscene/fuse/cpuprogram.h"

namespace vyr::fuse {

// ceil(radius) taps of exp(-(i f / radius)^2); none for a radius <= 0.
std::vector<float> blurWeights(float radius, float falloff);
// Horizontal, then vertical; taps outside the image are left out and the
// rest renormalised. One tap or none copies the source.
RgbaImagePtr separableBlur(const RgbaImage &source, const std::vector<float> &weights);

class BloomKernel : public CpuKernel {
public:
    BloomKernel(const CpuKernel *input, float radius, float strength) : m_input(input), m_radius(radius), m_strength(strength) {}
    // Only for 0 <= l0 <= l1: the smooth band from l0 to l1, or a hard
    // threshold when they are equal.
    void setThreshold(float l0, float l1);
    bool thresholdActive() const { return m_l0 > 0.0f || m_scale > 0.0f; }

    bool supportsSpans() const override { return false; }
    float4 *evaluateSpan(float4 *buffer, const PixelSpan &) const override { return buffer; }
    RgbaImagePtr evaluateImage() const override;

private:
    const CpuKernel *m_input;
    float m_radius;
    float m_strength;
    float m_l0 = 0.0f;
    float m_scale = 0.0f;
};

class ChromaticKernel : public CpuKernel {
public:
    ChromaticKernel(const CpuKernel *input, float red, float green, float blue);

    bool supportsSpans() const override { return false; }
    float4 *evaluateSpan(float4 *buffer, const PixelSpan &) const override { return buffer; }
    RgbaImagePtr evaluateImage() const override;

private:
    const CpuKernel *m_input;
    float4 m_k;
};

} // namespace vyr::fuse

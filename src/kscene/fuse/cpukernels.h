// The CPU kernels whose output pixel depends only on the same pixel of
// their inputs, and the two image sources. The maths is in fusepixel.h.
#pragma once

#include <memory>

#include "kscene/fuse/cpuprogram.h"
#include "kscene/fuse/fuseop.h"

namespace vyr::fuse {

class LayerSourceKernel : public CpuKernel {
public:
    LayerSourceKernel(const CpuProgramState *state, BlockLayer layer) : m_state(state), m_layer(layer) {}
    bool supportsSpans() const override { return true; }
    float4 *evaluateSpan(float4 *buffer, const PixelSpan &span) const override;
    RgbaImagePtr evaluateImage() const override;

private:
    const CpuProgramState *m_state;
    BlockLayer m_layer;
};

// An image file such as a front plate, resampled to the output image.
class FileImageKernel : public CpuKernel {
public:
    FileImageKernel(ImageFile image, int width, int height, const int region[4]);
    bool supportsSpans() const override { return true; }
    float4 *evaluateSpan(float4 *buffer, const PixelSpan &span) const override;
    RgbaImagePtr evaluateImage() const override;

    // Bilinear at texture coordinates, v = 0 at the image's bottom row;
    // (0, 0, 0, 1) for no image.
    static float4 lookup(const vyrImage_data &image, float u, float v);
    // One stored pixel, row 0 at the top.
    static float4 fetch(const vyrImage_data &image, int x, int y);

private:
    ImageFile m_image;
    int m_width;
    int m_height;
    int m_region[4];
};

// The point kernels, made from their operation records; null for an input
// without a kernel.
std::unique_ptr<CpuKernel> makeLiftGammaGainKernel(const CpuKernel *input, const LiftGammaGain &op);
std::unique_ptr<CpuKernel> makeRationalCubicKernel(const CpuKernel *input, const RationalCubic &op);
std::unique_ptr<CpuKernel> makeCurvesKernel(const CpuKernel *input, const Curves &op);
std::unique_ptr<CpuKernel> makeVibranceKernel(const CpuKernel *input, const Vibrance &op);
std::unique_ptr<CpuKernel> makeVignetteKernel(const CpuKernel *input, const Vignette &op);
std::unique_ptr<CpuKernel> makeColorTransformKernel(const CpuKernel *input, const ColorTransform &op);
// AlphaOverColor: `bottom` null and the record's colour; AlphaOver: both inputs.
std::unique_ptr<CpuKernel> makeAlphaOverKernel(const CpuKernel *top, const CpuKernel *bottom, const float4 &color,
                                               float opacity);

} // namespace vyr::fuse

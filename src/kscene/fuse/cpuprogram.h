// The CPU back end's state and program: the bound block of render pixels
// with its named channel ranges, the kernels of a compiled graph, and the
// run over spans of rows or over whole images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "kscene/fuse/fuseop.h"
#include "kscene/fuse/fuseprogram.h"

struct vyrScene;
struct vyrImage_data;

namespace vyr::fuse {

// Width x height pixels of the state's channel count floats, row by row.
struct ImageBlock {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float *data = nullptr;
};

// A named run of channels inside every block pixel; (-1, -1) is none.
struct BlockLayer {
    int32_t offset = -1;
    int32_t channels = -1;

    bool isValid() const { return offset >= 0 && channels > 0; }
};

// Up to 32 pixels of one row.
struct PixelSpan {
    static constexpr int kMaxPixels = 32;
    int32_t x = 0;
    int32_t y = 0;
    int32_t count = 0;
    float invWidth = 0.0f;
    // Vertical texture coordinate: 1 - (y + 0.5) / image height.
    float v = 0.0f;
};

using ImageFile = std::shared_ptr<const vyrImage_data>;

class CpuProgramState : public ProgramState {
public:
    CpuProgramState() = default;
    ~CpuProgramState() override;

    void setScene(vyrScene *scene) { m_scene = scene; }
    vyrScene *scene() const { return m_scene; }
    // Taken only when n > 2.
    void setChannelCount(int n);
    int channelCount() const { return m_channels; }

    void setImageSize(int width, int height) override;
    void imageSize(int &width, int &height) const override;
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setRegion(int x0, int y0, int x1, int y1) override;
    void region(int &x0, int &y0, int &x1, int &y1) const;

    // Refused for a range outside the pixel or of fewer than 3 channels.
    bool addLayer(const std::string &name, BlockLayer layer);
    BlockLayer findLayer(const std::string &name) const;

    bool loadImage(const char *path, const char *name) override;
    // The cached image of the name, else the file of that name (cached).
    ImageFile image(const std::string &name);

    void bindBlock(const ImageBlock &block);
    void unbindBlock();
    bool hasBlock() const { return m_block.data != nullptr; }
    const ImageBlock &block() const { return m_block; }
    // True when the bound block covers the whole image exactly.
    bool blockIsWholeImage() const;

    // Span pixels from and to the bound block: four floats for a 4-channel
    // layer, else RGB (alpha 1 on reading).
    void readSpan(BlockLayer layer, const PixelSpan &span, float4 *buffer) const;
    void writeSpan(BlockLayer layer, const PixelSpan &span, const float4 *buffer) const;
    // The same for the whole bound block, which must be the whole image.
    RgbaImagePtr readLayerImage(BlockLayer layer) const;
    void writeLayerImage(BlockLayer layer, const RgbaImage &image) const;

    bool isValid() const;

private:
    vyrScene *m_scene = nullptr;
    std::unordered_map<std::string, ImageFile> m_images;
    std::unordered_map<std::string, BlockLayer> m_layers;
    ImageBlock m_block{-1, -1, -1, -1, nullptr};
    int m_width = 0;
    int m_height = 0;
    int m_region[4] = {0, 0, 0, 0};
    int m_channels = 0;
};

class CpuKernel {
public:
    virtual ~CpuKernel() = default;
    CpuKernel(const CpuKernel &) = delete;
    CpuKernel &operator=(const CpuKernel &) = delete;

    // False for kernels that need neighbouring pixels.
    virtual bool supportsSpans() const = 0;
    // Fills the first span.count pixels of the buffer; re-entrant.
    virtual float4 *evaluateSpan(float4 *buffer, const PixelSpan &span) const = 0;
    // The whole image, or null on failure.
    virtual RgbaImagePtr evaluateImage() const = 0;

protected:
    CpuKernel() = default;
};

class CpuProgram : public Program {
public:
    explicit CpuProgram(CpuProgramState *state) : m_state(state) {}

    CpuKernel *kernel(OpId id) const;
    void addKernel(OpId id, std::unique_ptr<CpuKernel> kernel);
    bool addOutput(const std::string &name, OpId id);
    bool isComplete() const;
    bool spanCapable() const { return m_spans; }
    size_t outputCount() const { return m_outputs.size(); }

    ProgramState *state() const override { return m_state; }
    RgbaImagePtr readOutput(const std::string &name) override;
    // Every output into the bound block. False when the block does not suit
    // the program or an output gave no image.
    bool run() override;
    // Binds the block, runs, unbinds.
    bool execute(const ImageBlock &block);

private:
    struct Output {
        CpuKernel *kernel;
        BlockLayer layer;
    };
    bool runSpans(const Output &output) const;

    CpuProgramState *m_state;
    bool m_spans = true;
    std::unordered_map<OpId, std::unique_ptr<CpuKernel>> m_kernels;
    std::unordered_map<std::string, Output> m_outputs;
};

} // namespace vyr::fuse

/*
 * Runs compiled kernels over a caller's block of interleaved float pixels and stores each result
 * in a named layer of that same block. The state holds the block, image size, region, layers and
 * image cache; the program holds the kernels and the outputs that join a kernel to a layer. Size,
 * channel count, layers and kernels must be in place before outputs are added. `execute` then
 * binds a block, lets `run` choose between short row spans and whole images, and unbinds it. One
 * kernel that cannot work on spans moves the entire program to the whole-image path.
 */
#include "kscene/fuse/cpuprogram.h"

#include <algorithm>
#include <vector>

#include "kscene/fuse/cpuparallel.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr::fuse {

// ------------------------------------------------------------------ state

CpuProgramState::~CpuProgramState()
{
    m_block.data = nullptr;
}

// Counts of 2 or less leave the old value. Set it before `addLayer`, which checks ranges against
// it: at the initial 0 every layer is refused.
void CpuProgramState::setChannelCount(int n)
{
    if (n > 2)
        m_channels = n;
}

void CpuProgramState::setImageSize(int width, int height)
{
    m_width = width;
    m_height = height;
    // A new size drops any earlier region, so `setRegion` has to follow `setImageSize`.
    m_region[0] = m_region[1] = 0;
    m_region[2] = width;
    m_region[3] = height;
}

void CpuProgramState::imageSize(int &width, int &height) const
{
    width = m_width;
    height = m_height;
}

// Clamps to the current image: in a 1920 x 1080 image, (-10, 0, 100, 50) becomes (0, 0, 100, 50).
// Four zeros select the whole image again.
void CpuProgramState::setRegion(int x0, int y0, int x1, int y1)
{
    if (x0 < x1 || y0 < y1) {
        m_region[0] = std::max(x0, 0);
        m_region[1] = std::max(y0, 0);
        m_region[2] = std::min(x1, m_width);
        m_region[3] = std::min(y1, m_height);
    } else {
        m_region[0] = m_region[1] = 0;
        m_region[2] = m_width;
        m_region[3] = m_height;
    }
}

void CpuProgramState::region(int &x0, int &y0, int &x1, int &y1) const
{
    x0 = m_region[0];
    y0 = m_region[1];
    x1 = m_region[2];
    y1 = m_region[3];
}

// The sum is taken in 64 bits so that large values cannot wrap past the check. With 4 channels,
// offset 1 and 3 channels fit (1 + 3 = 4), while offset 1 and 4 channels are refused. A name used
// again replaces its layer.
bool CpuProgramState::addLayer(const std::string &name, BlockLayer layer)
{
    // Spans always move three or four floats, so a narrower layer would be
    // read and written past its end.
    if (layer.offset < 0 || layer.channels < 3 || layer.offset >= m_channels ||
        int64_t(layer.offset) + layer.channels > m_channels)
        return false;
    m_layers[name] = layer;
    return true;
}

BlockLayer CpuProgramState::findLayer(const std::string &name) const
{
    const auto it = m_layers.find(name);
    return it == m_layers.end() ? BlockLayer() : it->second;
}

bool CpuProgramState::loadImage(const char *path, const char *name)
{
    if (!path)
        return false;
    char resolved[4096];
    const std::string file = vyr_fpath(path, resolved, sizeof resolved) ? resolved : path;
    auto data = std::make_shared<vyrImage_data>();
    std::string error;
    // Loading goes into a fresh object, so a failure leaves an image already cached under the name
    // as it was. On success the entry is replaced, and holders of the old shared pointer keep the
    // old pixels alive.
    if (!vyr_image_load(file, *data, &error) || !data->valid())
        return false;
    m_images[name ? name : path] = std::move(data);
    return true;
}

// A miss loads the file with its name as the key, which is why the second lookup finds it.
// Failures are not remembered, so the next call tries the file again. A miss changes the map, so
// calls must not run concurrently.
ImageFile CpuProgramState::image(const std::string &name)
{
    auto it = m_images.find(name);
    if (it == m_images.end()) {
        if (!loadImage(name.c_str(), nullptr))
            return nullptr;
        it = m_images.find(name);
    }
    return it->second;
}

void CpuProgramState::bindBlock(const ImageBlock &block)
{
    m_block = block;
}

void CpuProgramState::unbindBlock()
{
    m_block = ImageBlock{-1, -1, -1, -1, nullptr};
}

bool CpuProgramState::blockIsWholeImage() const
{
    return m_block.data && m_block.x == 0 && m_block.y == 0 && m_block.width == m_width &&
           m_block.height == m_height;
}

namespace {

void loadPixel(const float *src, int channels, float4 &out)
{
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = channels == 4 ? src[3] : 1.0f;
}

void storePixel(const float4 &in, int channels, float *dst)
{
    dst[0] = in[0];
    dst[1] = in[1];
    dst[2] = in[2];
    // In a narrower layer the float after blue is outside the layer and may belong to another one,
    // so it must stay untouched.
    if (channels == 4)
        dst[3] = in[3];
}

} // namespace

// Span coordinates are image coordinates, so the block origin is taken off first. For a block at
// (10, 20), 100 wide with 8 channels, a span at (42, 21) in a layer at offset 4 starts at pixel 1
// * 100 + 32 = 132, float 132 * 8 + 4 = 1060. The span must lie inside the block, as a negative
// difference would wrap in `size_t`.
void CpuProgramState::readSpan(BlockLayer layer, const PixelSpan &span, float4 *buffer) const
{
    const size_t rowStart = size_t(span.y - m_block.y) * size_t(m_block.width) + size_t(span.x - m_block.x);
    const float *src = m_block.data + rowStart * size_t(m_channels) + size_t(layer.offset);
    for (int i = 0; i < span.count; ++i, src += m_channels)
        loadPixel(src, layer.channels, buffer[i]);
}

// Addresses pixels as `readSpan` does. It is const because only the caller's block changes, not
// the state; parallel rows can call it together since their pixels do not overlap.
void CpuProgramState::writeSpan(BlockLayer layer, const PixelSpan &span, const float4 *buffer) const
{
    const size_t rowStart = size_t(span.y - m_block.y) * size_t(m_block.width) + size_t(span.x - m_block.x);
    float *dst = m_block.data + rowStart * size_t(m_channels) + size_t(layer.offset);
    for (int i = 0; i < span.count; ++i, dst += m_channels)
        storePixel(buffer[i], layer.channels, dst);
}

RgbaImagePtr CpuProgramState::readLayerImage(BlockLayer layer) const
{
    RgbaImagePtr image = RgbaImage::create(m_width, m_height);
    if (!image || !m_block.data)
        return nullptr;
    float4 *out = image->data();
    const float *data = m_block.data + layer.offset;
    const size_t channels = size_t(m_channels);
    // One index serves both image and block, which holds only when the block has the image's size
    // and origin.
    parallelIndices(image->pixelCount(), [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            loadPixel(data + k * channels, layer.channels, out[k]);
    });
    return image;
}

void CpuProgramState::writeLayerImage(BlockLayer layer, const RgbaImage &image) const
{
    if (!m_block.data)
        return;
    const float4 *in = image.data();
    float *data = m_block.data + layer.offset;
    const size_t channels = size_t(m_channels);
    parallelIndices(image.pixelCount(), [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            storePixel(in[k], layer.channels, data + k * channels);
    });
}

bool CpuProgramState::isValid() const
{
    return m_channels >= 3 && m_width >= 0 && m_height >= 0 && m_scene != nullptr;
}

// ---------------------------------------------------------------- program

CpuKernel *CpuProgram::kernel(OpId id) const
{
    const auto it = m_kernels.find(id);
    return it == m_kernels.end() ? nullptr : it->second.get();
}

// A null kernel is dropped, and a later `addOutput` for that id then fails. Outputs keep raw
// pointers into this map, so an id must not be given a new kernel once an output uses it.
void CpuProgram::addKernel(OpId id, std::unique_ptr<CpuKernel> kernel)
{
    if (!kernel)
        return;
    if (!kernel->supportsSpans())
        m_spans = false;
    m_kernels[id] = std::move(kernel);
}

bool CpuProgram::addOutput(const std::string &name, OpId id)
{
    // An unknown name comes back with offset -1 and is caught below. The layer is copied into the
    // output, so redefining the name later does not move an existing output.
    const BlockLayer layer = m_state->findLayer(name);
    if (layer.offset < 0 || layer.channels < 1) {
        vyr_critical("Invalid output layer '%s'\n", name.c_str());
        return false;
    }
    CpuKernel *k = kernel(id);
    if (!k)
        return false;
    m_outputs[name] = Output{k, layer};
    return true;
}

bool CpuProgram::isComplete() const
{
    if (!m_state->isValid() || m_outputs.empty())
        return false;
    for (const auto &output : m_outputs)
        if (!output.second.kernel)
            return false;
    return true;
}

// Needs a bound block: after `execute` has unbound it, the result is null.
RgbaImagePtr CpuProgram::readOutput(const std::string &name)
{
    const auto it = m_outputs.find(name);
    if (it == m_outputs.end())
        return nullptr;
    return m_state->readLayerImage(it->second.layer);
}

// Works on the overlap of region and block; no overlap counts as success. The right and bottom
// edges are summed in 64 bits because origin plus size may exceed an `int`. A region ending at
// 1920 and a block at x = 1900, 64 wide, give columns 1900 to 1919.
bool CpuProgram::runSpans(const Output &output) const
{
    const ImageBlock &block = m_state->block();
    int x0, y0, x1, y1;
    m_state->region(x0, y0, x1, y1);
    const int left = std::max(x0, block.x), top = std::max(y0, block.y);
    const int right = int(std::min<int64_t>(x1, int64_t(block.x) + block.width));
    const int bottom = int(std::min<int64_t>(y1, int64_t(block.y) + block.height));
    // Also returns before the division below when the image width is 0.
    if (left >= right)
        return true;
    const float invWidth = 1.0f / float(m_state->width());
    const float invHeight = 1.0f / float(m_state->height());
    parallelRows(top, bottom, [&](int y) {
        // Each row has its own buffer, so the parallel rows share no writable scratch memory.
        alignas(16) float4 buffer[PixelSpan::kMaxPixels];
        PixelSpan span;
        span.y = y;
        span.invWidth = invWidth;
        // Taken at the pixel centre, with row 0 at the top: for 1080 rows, row 0 gives about
        // 0.9995 and row 1079 about 0.0005.
        span.v = 1.0f - (float(y) + 0.5f) * invHeight;
        for (int x = left; x < right; x += PixelSpan::kMaxPixels) {
            span.x = x;
            // The last span takes the remainder: 100 columns become spans of 32, 32, 32 and 4.
            span.count = std::min(right - x, PixelSpan::kMaxPixels);
            m_state->writeSpan(output.layer, span, output.kernel->evaluateSpan(buffer, span));
        }
    });
    return true;
}

bool CpuProgram::run()
{
    if (!m_state->hasBlock())
        return false;
    if (m_spans) {
        // Outputs run one after another in the map's unspecified order, so none may rely on
        // another having run first.
        for (const auto &output : m_outputs)
            runSpans(output.second);
        return true;
    }
    // Whole-image kernels read neighbours across the image: a block that
    // is only part of it would be read past its end.
    if (!m_state->blockIsWholeImage()) {
        vyr_critical("Image styles with bloom or chromatic aberration need the whole image, got a block of "
                     "%d x %d at (%d, %d)\n",
                     m_state->block().width, m_state->block().height, m_state->block().x, m_state->block().y);
        return false;
    }
    for (const auto &output : m_outputs) {
        RgbaImagePtr image = output.second.kernel->evaluateImage();
        // The size must match because `writeLayerImage` loops over the image's own pixel count,
        // and a larger image would run past the block. Outputs written before a failure stay
        // written. The region plays no part on this path.
        if (!image || image->width() != m_state->width() || image->height() != m_state->height()) {
            vyr_critical("Image style output '%s' gave no image\n", output.first.c_str());
            return false;
        }
        m_state->writeLayerImage(output.second.layer, *image);
    }
    return true;
}

bool CpuProgram::execute(const ImageBlock &block)
{
    m_state->bindBlock(block);
    const bool result = run();
    m_state->unbindBlock();
    return result;
}

} // namespace vyr::fuse

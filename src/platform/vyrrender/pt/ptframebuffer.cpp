/*
 * Keeps a progressive picture in two equally large float buffers. A full pass is written block by
 * block into m_next as the old sums plus the new samples, and endPass() swaps it with m_sum, so an
 * abandoned pass leaves no trace. Output divides the sums by the number of passes, or spreads the
 * values of a coarse preview over their pixels. The calls go allocate(), the block writes,
 * finishRows() on m_next, then endPass(); resolveRows() reads m_sum between passes.
 */
#include "vyrrender/pt/ptframebuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vyrrender/pt/pthalf.h"

namespace vyr::pt {

namespace {

// A null source is black.
void writeRows(const float *src, float scale, size_t begin, size_t end, const ToneMapper &tone, FloatFrame *out,
               Frame8 *out8)
{
    // begin and end count floats, not pixels, so both must be multiples of 4.
    for (size_t i = begin; i < end; i += 4) {
        float mean[4] = {0.f, 0.f, 0.f, 0.f};
        if (src)
            for (int c = 0; c < 4; ++c)
                mean[c] = src[i + c] * scale;
        if (out)
            std::copy(mean, mean + 4, &out->rgba[i]);
        if (out8) {
            uint8_t *px = &out8->rgba[i];
            px[0] = tone.toByte(mean[0]);
            px[1] = tone.toByte(mean[1]);
            px[2] = tone.toByte(mean[2]);
            // Bytes are opaque whatever the coverage; the averaged alpha goes to the float frame
            // only.
            px[3] = 255;
        }
    }
}

// Rows [y0, y1) of a w-pixel-wide picture from a preview of `block`: each
// block value goes to all of its pixels, its bytes mapped once.
void expandRows(const float *src, int block, int w, int y0, int y1, const ToneMapper &tone, FloatFrame *out,
                Frame8 *out8)
{
    // Rounded up, so a last narrow block still counts: width 10 and block 4 give 3 blocks, the
    // third covering pixels 8 and 9.
    const int across = (w + block - 1) / block;
    for (int y = y0; y < y1; ++y) {
        const float *row = src + size_t(y / block) * size_t(across) * 4;
        float *outRow = out ? &out->rgba[size_t(y) * size_t(w) * 4] : nullptr;
        uint8_t *outRow8 = out8 ? &out8->rgba[size_t(y) * size_t(w) * 4] : nullptr;
        for (int b = 0; b < across; ++b) {
            const float *value = row + size_t(b) * 4;
            const int x0 = b * block, x1 = std::min(w, x0 + block);
            if (outRow)
                for (int x = x0; x < x1; ++x)
                    std::memcpy(outRow + size_t(x) * 4, value, 4 * sizeof(float));
            if (outRow8) {
                const uint8_t px[4] = {tone.toByte(value[0]), tone.toByte(value[1]), tone.toByte(value[2]), 255};
                for (int x = x0; x < x1; ++x)
                    std::memcpy(outRow8 + size_t(x) * 4, px, 4);
            }
        }
    }
}

}  // namespace

void FrameBuffer::resize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Dropping both buffers makes allocated() false for any non-empty size, so the next allocate()
    // builds them anew.
    m_sum = PageFloats();
    m_next = PageFloats();
    m_samples = 0;
    m_previewBlock = 0;
    m_showPreview = false;
}

bool FrameBuffer::allocated() const
{
    // Testing m_sum vouches for both buffers: allocate() makes it last, and the swap in endPass()
    // exchanges equals.
    return m_sum.size() == size_t(m_width) * m_height * 4;
}

void FrameBuffer::allocate()
{
    // With the first pass, not at the resize: kept pages that are mapped
    // already go to the buffers written first, the frames of a first
    // preview among them.
    if (allocated())
        return;
    m_next = PageFloats(size_t(m_width) * m_height * 4);
    m_sum = PageFloats(size_t(m_width) * m_height * 4);
}

void FrameBuffer::clear()
{
    // The buffers keep their stale values. A zero count is what stops writeBlock() and
    // resolveRows() from reading them.
    m_samples = 0;
    m_showPreview = false;
}

void FrameBuffer::prepareFrames(FloatFrame *out, Frame8 *out8) const
{
    const size_t n = size_t(m_width) * m_height * 4;
    if (out) {
        out->width = m_width;
        out->height = m_height;
        out->rgba.resize(n);
    }
    if (out8) {
        out8->width = m_width;
        out8->height = m_height;
        out8->rgba.resize(n);
    }
}

void FrameBuffer::writeBlock(int x0, int y0, int w, int h, const float *rgba, int stride)
{
    const size_t n = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        // Index of the row's first float: at width 100, row 1 of a block at (8, 2) starts at (3 *
        // 100 + 8) * 4 = 1232.
        const size_t at = (size_t(y0 + y) * m_width + x0) * 4;
        const float *__restrict src = rgba + size_t(y) * stride;
        // m_sum may hold unset memory or a preview here, so the first pass must not read it.
        if (m_samples == 0) {
            // Added to the zero the sums were before (so -0 stays +0).
            float *__restrict next = &m_next[at];
            for (size_t i = 0; i < n; ++i)
                next[i] = 0.f + src[i];
        } else {
            // Through restrict pointers: the buffers never overlap, and the
            // loop runs several floats at a time.
            const float *__restrict sum = &m_sum[at];
            float *__restrict next = &m_next[at];
            for (size_t i = 0; i < n; ++i)
                next[i] = sum[i] + src[i];
        }
    }
}

void FrameBuffer::prefetchBlock(int x0, int y0, int w, int h) const
{
    // Floats per cache line, the step of the loop below: a 64-byte line would give 16 floats, four
    // pixels.
    constexpr size_t kLine = kCacheLine / sizeof(float);
    const size_t n = size_t(w) * 4;
    const bool sums = m_samples != 0;  // the first pass reads none
    for (int y = 0; y < h; ++y) {
        const size_t at = (size_t(y0 + y) * m_width + x0) * 4;
        for (size_t i = 0; i < n; i += kLine) {
            if (sums)
                __builtin_prefetch(&m_sum[at + i]);
            prefetchForWrite(&m_next[at + i]);
        }
    }
}

void FrameBuffer::writePreview(int bx0, int by0, int bw, int bh, const float *rgba, int stride, int block)
{
    // Must round as expandRows() does, or rows would be read back sheared. With width 10 and block
    // 4, block (1, 2) lands at float (2 * 3 + 1) * 4 = 28.
    const size_t across = size_t(m_width + block - 1) / size_t(block);
    for (int y = 0; y < bh; ++y) {
        const float *src = rgba + size_t(y) * stride;
        std::copy(src, src + size_t(bw) * 4, &m_next[(size_t(by0 + y) * across + size_t(bx0)) * 4]);
    }
}

void FrameBuffer::finishRows(int y0, int y1, int block, const ToneMapper &tone, FloatFrame *out, Frame8 *out8)
{
    if (!out && !out8)
        return;
    // A preview is shown undivided, as it is a single pass and not a sum.
    if (block > 1) {
        expandRows(m_next.data(), block, m_width, y0, y1, tone, out, out8);
        return;
    }
    const size_t begin = size_t(y0) * m_width * 4, end = size_t(y1) * m_width * 4;
    // endPass() has not counted this pass yet, hence the + 1: during the third pass m_samples is 2
    // and the scale 1/3.
    writeRows(m_next.data(), 1.f / float(m_samples + 1), begin, end, tone, out, out8);
}

void FrameBuffer::endPass(int block)
{
    // The swap must wait until all rows are finished, since finishRows() reads m_next. A preview
    // leaves m_samples at 0, so the first full pass overwrites it instead of adding to it; the
    // buffer swapped out becomes scratch for the next pass.
    m_showPreview = block > 1;
    std::swap(m_sum, m_next);
    if (block > 1)
        m_previewBlock = block;
    else
        ++m_samples;
}

void FrameBuffer::resolveRows(int y0, int y1, const ToneMapper &tone, FloatFrame *out, Frame8 *out8) const
{
    if (m_showPreview) {
        expandRows(m_sum.data(), m_previewBlock, m_width, y0, y1, tone, out, out8);
        return;
    }
    // After the swap the finished pass is part of m_sum and counted, so the divisor is m_samples
    // itself, unlike in finishRows().
    const size_t begin = size_t(y0) * m_width * 4, end = size_t(y1) * m_width * 4;
    writeRows(m_samples > 0 ? m_sum.data() : nullptr, m_samples > 0 ? 1.f / float(m_samples) : 0.f, begin, end, tone,
              out, out8);
}

void FrameBuffer::prepareFrame(HalfFrame &out) const
{
    out.width = m_width;
    out.height = m_height;
    out.rgba.resize(size_t(m_width) * m_height * 4);
}

void FrameBuffer::resolveRows(int y0, int y1, HalfFrame &out) const
{
    // A row of floats at a time, as resolveRows() makes them for a float
    // frame, turned over into GL's order.
    const size_t row = size_t(m_width) * 4;
    // Local to the call, so calls for separate rows share no scratch memory.
    std::vector<float> line(row);
    const float scale = m_samples > 0 ? 1.f / float(m_samples) : 0.f;
    for (int y = y0; y < y1; ++y) {
        if (m_showPreview) {
            const int block = m_previewBlock, across = (m_width + block - 1) / block;
            const float *blocks = m_sum.data() + size_t(y / block) * size_t(across) * 4;
            // Each pixel looks up its block by division: with block 4, pixels 4 to 7 read value 1.
            for (int x = 0; x < m_width; ++x)
                std::memcpy(&line[size_t(x) * 4], blocks + size_t(x / block) * 4, 4 * sizeof(float));
        } else if (m_samples > 0) {
            const float *sums = m_sum.data() + size_t(y) * row;
            for (size_t i = 0; i < row; ++i)
                line[i] = sums[i] * scale;
        } else {
            std::fill(line.begin(), line.end(), 0.f);
        }
        // Row y goes to height - 1 - y: of 4 rows, row 0 is written last in memory, as row 3.
        halvesFromFloats(line.data(), &out.rgba[size_t(m_height - 1 - y) * row], row);
    }
}

}  // namespace vyr::pt

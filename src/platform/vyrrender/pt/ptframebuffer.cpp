#include "vyrrender/pt/ptframebuffer.h"

#include <algorithm>

namespace vyr::pt {

namespace {

// A null source is black.
void writeRows(const float *src, float scale, size_t begin, size_t end, const ToneMapper &tone, FloatFrame *out,
               Frame8 *out8)
{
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
            px[3] = 255;
        }
    }
}

}  // namespace

void FrameBuffer::resize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_sum = PageFloats();
    m_next = PageFloats();
    m_pass = PageFloats();
    m_preview = PageFloats();
    m_samples = 0;
    m_showPreview = false;
}

void FrameBuffer::allocate()
{
    if (allocated())
        return;
    const size_t n = size_t(m_width) * m_height * 4;
    // In the order the passes first write them: kept pages that are mapped
    // already go to the buffers written first.
    m_pass = PageFloats(n);
    m_preview = PageFloats(n);
    m_next = PageFloats(n);
    m_sum = PageFloats(n);
}

void FrameBuffer::clear()
{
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

void FrameBuffer::writeBlock(int x0, int y0, int w, int h, const float *rgba, int stride, bool accumulate)
{
    const size_t n = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        const size_t at = (size_t(y0 + y) * m_width + x0) * 4;
        const float *__restrict src = rgba + size_t(y) * stride;
        if (accumulate && m_samples == 0) {
            // Added to the zero the sums were before (so -0 stays +0).
            float *__restrict next = &m_next[at];
            for (size_t i = 0; i < n; ++i)
                next[i] = 0.f + src[i];
        } else if (accumulate) {
            // Through restrict pointers: the buffers never overlap, and the
            // loop runs several floats at a time.
            const float *__restrict sum = &m_sum[at];
            float *__restrict next = &m_next[at];
            for (size_t i = 0; i < n; ++i)
                next[i] = sum[i] + src[i];
        } else {
            std::copy(src, src + n, &m_pass[at]);
        }
    }
}

void FrameBuffer::finishRows(int y0, int y1, bool accumulate, const ToneMapper &tone, FloatFrame *out,
                             Frame8 *out8)
{
    const size_t begin = size_t(y0) * m_width * 4, end = size_t(y1) * m_width * 4;
    if (!out && !out8)
        return;
    if (accumulate)
        writeRows(m_next.data(), 1.f / float(m_samples + 1), begin, end, tone, out, out8);
    else
        writeRows(m_pass.data(), 1.f, begin, end, tone, out, out8);
}

void FrameBuffer::endPass(bool accumulated)
{
    m_showPreview = !accumulated;
    if (accumulated) {
        std::swap(m_sum, m_next);
        ++m_samples;
    } else {
        std::swap(m_pass, m_preview);
    }
}

void FrameBuffer::resolveRows(int y0, int y1, const ToneMapper &tone, FloatFrame *out, Frame8 *out8) const
{
    const size_t begin = size_t(y0) * m_width * 4, end = size_t(y1) * m_width * 4;
    if (m_showPreview)
        writeRows(m_preview.data(), 1.f, begin, end, tone, out, out8);
    else
        writeRows(m_samples > 0 ? m_sum.data() : nullptr, m_samples > 0 ? 1.f / float(m_samples) : 0.f, begin, end,
                  tone, out, out8);
}

}  // namespace vyr::pt

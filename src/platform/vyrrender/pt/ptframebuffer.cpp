#include "vyrrender/pt/ptframebuffer.h"

#include <algorithm>

namespace vyr::pt {

void FrameBuffer::resize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    const size_t n = size_t(m_width) * m_height * 4;
    m_sum.assign(n, 0.f);
    m_pass.assign(n, 0.f);
    m_samples = 0;
}

void FrameBuffer::clear()
{
    std::fill(m_sum.begin(), m_sum.end(), 0.f);
    m_samples = 0;
}

void FrameBuffer::prepareFrames(FloatFrame &out, Frame8 &out8) const
{
    const size_t n = size_t(m_width) * m_height * 4;
    out.width = out8.width = m_width;
    out.height = out8.height = m_height;
    out.rgba.resize(n);
    out8.rgba.resize(n);
}

void FrameBuffer::resolveRows(int y0, int y1, bool accumulate, const ToneMapper &tone, FloatFrame &out,
                              Frame8 &out8)
{
    const float inv = 1.f / float(m_samples + 1);
    const size_t begin = size_t(y0) * m_width * 4, end = size_t(y1) * m_width * 4;
    for (size_t i = begin; i < end; i += 4) {
        float *mean = &out.rgba[i];
        if (accumulate) {
            for (int c = 0; c < 4; ++c) {
                m_sum[i + c] += m_pass[i + c];
                mean[c] = m_sum[i + c] * inv;
            }
        } else {
            for (int c = 0; c < 4; ++c)
                mean[c] = m_pass[i + c];
        }
        uint8_t *px = &out8.rgba[i];
        px[0] = tone.toByte(mean[0]);
        px[1] = tone.toByte(mean[1]);
        px[2] = tone.toByte(mean[2]);
        px[3] = 255;
    }
}

void FrameBuffer::endPass(bool accumulated)
{
    if (accumulated)
        ++m_samples;
}

}  // namespace vyr::pt

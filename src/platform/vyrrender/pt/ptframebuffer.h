// Accumulation of passes: each pass writes one sample per pixel (or per
// preview block) into the pass buffer; resolving a row adds a full pass to
// the running sums and writes the mean into the output frames.
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/pttonemap.h"

namespace vyr::pt {

class FrameBuffer {
public:
    // Clears the accumulation.
    void resize(int width, int height);
    void clear();

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Full passes accumulated.
    uint32_t samples() const { return m_samples; }

    void setPassPixel(int x, int y, const Vec3 &rgb, float alpha)
    {
        float *p = &m_pass[(size_t(y) * m_width + x) * 4];
        p[0] = rgb.x;
        p[1] = rgb.y;
        p[2] = rgb.z;
        p[3] = alpha;
    }

    // Sizes the frames for resolveRows().
    void prepareFrames(FloatFrame &out, Frame8 &out8) const;
    // Rows [y0, y1). With accumulate the pass joins the sums and the frames
    // get the mean including it; otherwise (a preview) they get the pass.
    // Rows may be resolved in parallel; call endPass() once all are done.
    void resolveRows(int y0, int y1, bool accumulate, const ToneMapper &tone, FloatFrame &out, Frame8 &out8);
    void endPass(bool accumulated);

private:
    int m_width = 0, m_height = 0;
    uint32_t m_samples = 0;
    std::vector<float> m_sum;
    std::vector<float> m_pass;
};

}  // namespace vyr::pt

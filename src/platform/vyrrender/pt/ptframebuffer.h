// Accumulation of passes: each pass writes one sample per pixel (or per
// preview block) into the pass buffer; finishing its rows adds a full pass
// to the running sums. The picture shown is the mean of the sums, or after a
// preview pass that pass alone; it goes into output frames when asked for.
// Previews come only before the first full pass, while the sums hold
// nothing: they are written into the same two buffers.
#pragma once

#include <cstdint>

#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/system/ptpages.h"
#include "vyrrender/pt/pttonemap.h"

namespace vyr::pt {

class FrameBuffer {
public:
    // Clears the accumulation; neither fills any buffer. The buffers are
    // made by the first pass (a renderer that never renders has none).
    void resize(int width, int height);
    void clear();
    // Before the first pass; allocated() once done for the current size.
    // A preview touches only the pages its blocks take.
    void allocate();
    bool allocated() const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Full passes accumulated.
    uint32_t samples() const { return m_samples; }

    // A finished block of a full pass, w x h pixels of four floats from rgba
    // (rows `stride` floats apart) to (x0, y0). It goes straight into the
    // next sums (the running sums plus the pass): nothing is added row by
    // row afterwards, and a pass that never ends leaves the sums as they
    // were.
    void writeBlock(int x0, int y0, int w, int h, const float *rgba, int stride);
    // What writeBlock() of the same block reads and writes, fetched ahead:
    // its rows lie far apart, where no hardware prefetch looks.
    void prefetchBlock(int x0, int y0, int w, int h) const;
    // The same for a preview pass of `block`, at block resolution: bw x bh
    // block values to block (bx0, by0), the block of pixel (bx0 * block,
    // by0 * block). Only while samples() is 0.
    void writePreview(int bx0, int by0, int bw, int bh, const float *rgba, int stride, int block);

    // Rows [y0, y1) of a finished pass of `block`: the picture including
    // the pass goes into whichever frames are given (sized by
    // prepareFrames()). Rows may be finished in parallel; call endPass()
    // once all are done, which makes a full pass part of the sums.
    void finishRows(int y0, int y1, int block, const ToneMapper &tone, FloatFrame *out, Frame8 *out8);
    void endPass(int block);

    // Sizes the frames given.
    void prepareFrames(FloatFrame *out, Frame8 *out8) const;
    // Rows [y0, y1) of the picture since the last endPass().
    void resolveRows(int y0, int y1, const ToneMapper &tone, FloatFrame *out, Frame8 *out8) const;
    // The same at half precision, into a frame sized by prepareFrame().
    void prepareFrame(HalfFrame &out) const;
    void resolveRows(int y0, int y1, HalfFrame &out) const;

private:
    int m_width = 0, m_height = 0;
    uint32_t m_samples = 0;
    // Contents undefined until written. After a clear the sums are not
    // read: the first full pass is written as it is, and the picture before
    // it is black. Every pass writes every value of its buffer it uses.
    // A preview holds one value per block, rows of ceil(width / block)
    // blocks, at the start of the buffer: being written in m_next, the last
    // one shown in m_sum, which a cancelled pass leaves as it was.
    PageFloats m_sum;
    PageFloats m_next;  // m_sum with the full pass being written
    int m_previewBlock = 0;
    bool m_showPreview = false;
};

}  // namespace vyr::pt

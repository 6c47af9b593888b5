// Hand-over of finished frames from the render thread to any reader: the
// renderer fills its back frames without a lock, then publishing swaps them
// to the front under a short lock; a reader swaps the front out the same way.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vyr::pt {

struct FrameInfo {
    // Frames published by the renderer so far; this frame's number.
    uint64_t serial = 0;
    // Samples per pixel accumulated in this frame (0 for a preview pass).
    uint32_t samples = 0;
    // Pixel block of a preview pass (1 for full resolution).
    uint32_t blockSize = 1;
};

// Accumulated mean, linear RGB and coverage, four floats per pixel, rows top
// to bottom.
struct FloatFrame {
    int width = 0, height = 0;
    FrameInfo info;
    std::vector<float> rgba;
};

// Tone-mapped, sRGB-encoded, opaque; four bytes per pixel, rows top to bottom.
struct Frame8 {
    int width = 0, height = 0;
    FrameInfo info;
    std::vector<uint8_t> rgba;
};

class FrameExchange {
public:
    // Render thread only: the frames the next publish() hands over.
    FloatFrame &backFloat() { return m_backFloat; }
    Frame8 &back8() { return m_back8; }
    void publish();

    // Any thread: false (and out untouched) when no frame was published since
    // the last take of that kind. The taken frame's storage is swapped with
    // out's, so nothing is copied.
    bool take(FloatFrame &out);
    bool take(Frame8 &out);
    uint64_t published() const;

private:
    mutable std::mutex m_mutex;
    FloatFrame m_backFloat, m_frontFloat;
    Frame8 m_back8, m_front8;
    bool m_newFloat = false, m_new8 = false;
    uint64_t m_published = 0;
};

}  // namespace vyr::pt

// Hand-over of finished pictures from the render thread to any reader. A
// picture is written into frames on demand: at once, in the pass, for the
// kinds a reader took since the last one, otherwise by the reader's own take
// (under the lock, from the picture as it stands), or never when nobody
// reads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "vyrrender/pt/system/ptpages.h"

namespace vyr::pt {

struct FrameInfo {
    // Frames published by the renderer so far; this frame's number.
    uint64_t serial = 0;
    // Samples per pixel accumulated in this frame (0 for a preview pass).
    uint32_t samples = 0;
    // Pixel block of a preview pass (1 for full resolution).
    uint32_t blockSize = 1;
};

// Pixels of a frame; resize() leaves new values unset, since whoever sizes
// a frame writes all of it.
template <class T>
using FramePixels = PageVector<T>;

// Accumulated mean, linear RGB and coverage, four floats per pixel, rows top
// to bottom.
struct FloatFrame {
    int width = 0, height = 0;
    FrameInfo info;
    FramePixels<float> rgba;
};

// The accumulated mean at half precision for a view (pthalf.h), four
// halves per pixel, rows bottom to top as GL takes them.
struct HalfFrame {
    int width = 0, height = 0;
    FrameInfo info;
    FramePixels<uint16_t> rgba;
};

// Tone-mapped, sRGB-encoded, opaque; four bytes per pixel, rows top to bottom.
struct Frame8 {
    int width = 0, height = 0;
    FrameInfo info;
    FramePixels<uint8_t> rgba;
};

class FrameExchange {
public:
    // Writes the current picture into the frames it is given (either may be
    // null), info included; called under the exchange's lock.
    using Resolver = std::function<void(FloatFrame *, Frame8 *)>;
    explicit FrameExchange(Resolver resolver) : m_resolver(std::move(resolver)) {}

    // Render thread. `finish` makes the next picture (its state is the
    // exchange's from then on) and writes it into the frames it is given:
    // those of the kinds taken since the last publish.
    void publish(const Resolver &finish);
    // Any change to the picture's state outside publish(), under the lock.
    // Frames published but not taken are written first, so a reader still
    // gets the picture they were published with: those of the kinds
    // expected or taken before. A kind nobody has read is not written: its
    // published picture is dropped, and its first take waits for the next
    // publish.
    void change(const std::function<void()> &apply);

    // Any thread: false (and out untouched) when no frame was published since
    // the last take of that kind. A frame already written is swapped with
    // out's storage, so nothing is copied.
    bool take(FloatFrame &out);
    bool take(Frame8 &out);
    // The same for a reader that keeps the exchange from holding a float
    // frame of its own: a picture not yet written goes into out through
    // `resolve` (under the lock), and one a change wrote moves to out and
    // its storage goes. Unlike take(), the next publish is not asked to
    // write the kind.
    bool takeInto(FloatFrame &out, const std::function<void(FloatFrame &)> &resolve);
    // The same at half precision: a take of the float kind.
    bool takeInto(HalfFrame &out, const std::function<void(HalfFrame &)> &resolve);
    // Forgets the frames published and not taken, of both kinds, without
    // writing them.
    void discard();
    uint64_t published() const;
    // The kinds a reader will take after every publish (replacing those
    // given before), as if taken since the last one: the next publish
    // writes them too, so even the first frame is written on the workers
    // rather than by the take. A kind left out counts as read again only
    // once taken again.
    void expect(bool floatFrames, bool frames8);

private:
    template <class Frame>
    struct Slot {
        Frame frame;
        bool fresh = false;   // published and not taken
        bool ready = false;   // `frame` holds the fresh picture
        bool wanted = false;  // taken since the last publish
        bool expected = false;
        bool read = false;    // taken (or expected) since last left out
    };
    template <class Frame>
    bool takeFrom(Slot<Frame> &slot, Frame &out);
    template <class Frame>
    bool takeFloatInto(Frame &out, const std::function<void(Frame &)> &resolve);

    Resolver m_resolver;
    mutable std::mutex m_mutex;
    Slot<FloatFrame> m_float;
    Slot<Frame8> m_8;
    uint64_t m_published = 0;
};

}  // namespace vyr::pt

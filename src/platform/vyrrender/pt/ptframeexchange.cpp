/*
 * Passes pictures between threads through one slot per kind of frame, with one mutex over the
 * slots and the picture's state. publish() marks both kinds fresh but writes just the wanted ones;
 * the others are resolved by a later take, or by change() before the state they depend on goes
 * away. Taking a frame clears its fresh mark, and the swapping takes also ask the next publish()
 * to write that kind.
 */
#include "vyrrender/pt/ptframeexchange.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "vyrrender/pt/pthalf.h"

namespace vyr::pt {

void FrameExchange::publish(const Resolver &finish)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    finish(m_float.wanted ? &m_float.frame : nullptr, m_8.wanted ? &m_8.frame : nullptr);
    // A kind nobody wanted ends up fresh but not ready: its pixels must still be resolved from the
    // state `finish` leaves.
    m_float.ready = m_float.wanted;
    m_8.ready = m_8.wanted;
    m_float.wanted = m_8.wanted = false;
    m_float.fresh = m_8.fresh = true;
    ++m_published;
}

void FrameExchange::change(const std::function<void()> &apply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto due = [](auto &slot) {
        if (slot.fresh && !slot.ready && !slot.expected && !slot.read) {
            slot.fresh = false;
            slot.frame = {};
        }
        return slot.fresh && !slot.ready;
    };
    const bool floatDue = due(m_float), due8 = due(m_8);
    // Has to run before apply(), because the resolver reads the state that apply() is about to
    // alter.
    if (floatDue || due8)
        m_resolver(floatDue ? &m_float.frame : nullptr, due8 ? &m_8.frame : nullptr);
    // Whatever is still fresh has now been written, either just above or earlier.
    m_float.ready = m_float.fresh;
    m_8.ready = m_8.fresh;
    apply();
}

template <class Frame>
bool FrameExchange::takeFrom(Slot<Frame> &slot, Frame &out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!slot.fresh)
        return false;
    // The reader's old storage stays in the slot, where the next written frame can reuse it.
    if (slot.ready)
        std::swap(out, slot.frame);
    else if constexpr (std::is_same_v<Frame, FloatFrame>)
        m_resolver(&out, nullptr);
    else
        m_resolver(nullptr, &out);
    slot.fresh = slot.ready = false;
    // `wanted` lasts until the next publish; `read` persists and keeps change() from dropping the
    // picture.
    slot.wanted = slot.read = true;
    return true;
}

bool FrameExchange::take(FloatFrame &out)
{
    return takeFrom(m_float, out);
}

bool FrameExchange::take(Frame8 &out)
{
    return takeFrom(m_8, out);
}

namespace {

void moveFrame(FloatFrame &from, FloatFrame &to)
{
    // After the swap `from` holds the reader's old storage, which the assignment releases.
    std::swap(to, from);
    from = {};
}

// Rows turned over on the way.
void moveFrame(FloatFrame &from, HalfFrame &to)
{
    const size_t row = size_t(from.width) * 4;
    to.width = from.width;
    to.height = from.height;
    to.info = from.info;
    to.rgba.resize(row * size_t(from.height));
    for (size_t y = 0, h = size_t(from.height); y < h; ++y)
        halvesFromFloats(&from.rgba[y * row], &to.rgba[(h - 1 - y) * row], row);
    from = {};
}

}  // namespace

template <class Frame>
bool FrameExchange::takeFloatInto(Frame &out, const std::function<void(Frame &)> &resolve)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_float.fresh)
        return false;
    if (m_float.ready)
        moveFrame(m_float.frame, out);
    else
        resolve(out);
    // `wanted` is left alone, so this take alone does not make the exchange fill a frame of its
    // own.
    m_float.fresh = m_float.ready = false;
    m_float.read = true;
    return true;
}

bool FrameExchange::takeInto(FloatFrame &out, const std::function<void(FloatFrame &)> &resolve)
{
    return takeFloatInto(out, resolve);
}

bool FrameExchange::takeInto(HalfFrame &out, const std::function<void(HalfFrame &)> &resolve)
{
    return takeFloatInto(out, resolve);
}

void FrameExchange::discard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // `wanted`, `expected` and `read` survive, so later publishes go on writing the same kinds.
    m_float.fresh = m_float.ready = m_8.fresh = m_8.ready = false;
}

void FrameExchange::expect(bool floatFrames, bool frames8)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A kind no longer expected counts as read again once taken.
    m_float.expected = m_float.read = floatFrames;
    m_8.expected = m_8.read = frames8;
    // Or-ed, so a request left by an earlier take is not withdrawn.
    m_float.wanted = m_float.wanted || floatFrames;
    m_8.wanted = m_8.wanted || frames8;
}

uint64_t FrameExchange::published() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published;
}

}  // namespace vyr::pt

/*
 * Fetches frames from the engine as blocks allocated here and wraps each in a FrameHandle, which
 * gives it back on release. The frame mode is kept in atomic flags and written to an engine by
 * applyFrameMode. A handle calls the engine when released, so the engine has to outlive the
 * handles taken from it.
 */
#include "kscene/realtime/kframehandler.h"

#include <utility>

#include "kscene/realtime/kresolutioncontext.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/render/vyrrtrtsampler.h"

namespace {

constexpr uint32_t kFourChannels = 0x2;
constexpr uint32_t kFloatPixels = 0x4;
constexpr uint32_t kLentPixels = VYR_IMAGE_BLOCK_LENT;
constexpr uint32_t kHalfPixels = VYR_IMAGE_BLOCK_HALF;
constexpr int kFloatFrames = 27;
constexpr int kAlphaFrames = 26;
constexpr int kHalfReader = vyrRtrt_sampler::QUERY_HALF_READER;

} // namespace

// The source is left empty, so only one handle ever returns the block.
FrameHandle::FrameHandle(FrameHandle &&other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)), m_api(other.m_api)
{
}

FrameHandle &FrameHandle::operator=(FrameHandle &&other) noexcept
{
    if (this != &other) {
        // The block held so far goes back to its own engine before both members are replaced.
        release();
        m_block = std::exchange(other.m_block, nullptr);
        m_api = other.m_api;
    }
    return *this;
}

QSize FrameHandle::size() const { return m_block ? QSize(m_block->width, m_block->height) : QSize(); }
bool FrameHandle::isFloatData() const { return m_block && (m_block->flags & kFloatPixels); }
bool FrameHandle::hasAlpha() const { return m_block && (m_block->flags & kFourChannels); }
bool FrameHandle::topRowFirst() const
{
    return m_block && (m_block->flags & kLentPixels) && !(m_block->flags & kHalfPixels);
}

// A frame of half floats gives null even if it is flagged as float, so its 16-bit values are not
// read as 32-bit ones.
const float *FrameHandle::floatData() const
{
    return isFloatData() && !halfData() ? static_cast<const float *>(m_block->pixels) : nullptr;
}

const uint16_t *FrameHandle::halfData() const
{
    return m_block && (m_block->flags & kHalfPixels) ? static_cast<const uint16_t *>(m_block->pixels) : nullptr;
}

void FrameHandle::release()
{
    if (!m_block)
        return;
    // The engine needs the block intact, so it is told before the delete. Clearing the pointer
    // afterwards makes a second release do nothing.
    if (m_api)
        m_api->realtime_sampler_query(0, m_block, nullptr);
    delete m_block;
    m_block = nullptr;
}

KFrameHandler::KFrameHandler() : QObject(nullptr) {}

void KFrameHandler::setFrameMode(bool on)
{
    // Stored first, so a mode set without an engine is kept for a later applyFrameMode.
    m_frameMode = on;
    applyFrameMode(m_api);
}

void KFrameHandler::applyFrameMode(vyrRT_api *api) const
{
    if (!api)
        return;
    // The record starts zeroed and only its first word is set, to 1 or 0; both settings receive
    // the same one.
    vyrRT_settings record{};
    *vyrRT_settings_words::at(record, 0) = m_frameMode.load() ? 1 : 0;
    api->settings_set(kFloatFrames, &record);
    api->settings_set(kAlphaFrames, &record);
    // Half floats are asked for only when both flags are on; with the frame mode off this is 0.
    int32_t halves = m_frameMode.load() && m_halfFrames.load() ? 1 : 0;
    api->realtime_sampler_query(kHalfReader, &halves, nullptr);
}

void KFrameHandler::onFrameReady()
{
    // Done before the signal, so its receivers run after the resolution has been synced.
    if (m_resolution)
        m_resolution->syncResolutionFromEngine();
    emit frameUpdated();
}

bool KFrameHandler::frameReady() const { return m_api && m_api->realtime_frame_ready(); }

FrameHandle KFrameHandler::takeFrame(bool onlyNew, bool halfFloats)
{
    if (!m_api || (onlyNew && !m_api->realtime_frame_ready()))
        return {};
    auto *block = new vyrImage_block();
    // The engine's frame itself where it can lend it: the upload is then
    // the only copy between the tracer and GL.
    // The view is the only reader of the half pictures: nobody takes their
    // floats after it, and each one's pages can go once it has uploaded it.
    block->flags = kLentPixels | (halfFloats ? kHalfPixels | VYR_IMAGE_BLOCK_ONLY_READER : 0u);
    FrameHandle handle;
    if (m_api->realtime_image_get(block, nullptr)) {
        handle = FrameHandle(block, m_api);
    } else {
        // No handle owns the block when the engine gave no frame, so the steps of release are done
        // by hand and an empty handle is returned.
        m_api->realtime_sampler_query(0, block, nullptr);
        delete block;
    }
    return handle;
}

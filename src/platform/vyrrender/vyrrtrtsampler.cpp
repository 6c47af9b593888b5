/*
 * Drives a renderer pass by pass from a scene and rebuilds its input when something was marked as
 * changed. begin must succeed before render_frame does any work, and end stops it until the next
 * begin. Changes are only flagged when they arrive; the next render_frame picks them up, so the
 * scene is converted on the thread that renders.
 */
#include "vyrrender/vyrrtrtsampler.h"

#include <cstring>

#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrscenesettings.h"
#include "vyrrender/vyrscenetopt.h"

namespace {

// Stands in when neither the caller nor the scene gives a size.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Larger sizes are refused as a fault in the scene, not allocated.
constexpr int kMaxSide = 16384;

int imageInt(const vyrParam_list &image, const char *key, int fallback)
{
    const vyrParam_list::Entry *entry = image.find(key);
    // An entry of another type counts as missing.
    if (!entry || entry->type != VYR_TYPE_INT || !entry->slot)
        return fallback;
    int32_t value = 0;
    std::memcpy(&value, entry->slot, sizeof value);
    // Width and height fall back separately, each to its own default.
    return value > 0 && value <= kMaxSide ? value : fallback;
}

}  // namespace

vyrRtrt_sampler::vyrRtrt_sampler(const vyr::pt::RenderSettings &settings) : m_renderer(settings) {}

vyrRtrt_sampler::~vyrRtrt_sampler() { end(); }

bool vyrRtrt_sampler::begin(vyrScene *scene)
{
    if (!scene)
        return false;
    rebuild(scene);
    m_begun = true;
    return true;
}

bool vyrRtrt_sampler::render_frame(vyrScene *scene, int pass)
{
    if (!m_begun || !scene)
        return false;
    // Tests and clears the flag in one step, so several marks between two frames cost one rebuild.
    if (m_changed.exchange(false))
        rebuild(scene);
    if (pass <= 1)
        m_renderer.restart();
    return m_renderer.renderPass();
}

void vyrRtrt_sampler::end()
{
    m_renderer.cancel();
    m_begun = false;
}

void vyrRtrt_sampler::set_resolution(int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(m_sizeMutex);
        // One bad side clears both: 1920 by 0 is stored as 0 by 0, and rebuild then takes the
        // scene's size.
        const bool valid = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
        m_width = valid ? width : 0;
        m_height = valid ? height : 0;
    }
    // Marked after the size is stored, so a rebuild caused by this mark sees the new size.
    mark_changed();
}

void vyrRtrt_sampler::mark_changed() { m_changed = true; }

bool vyrRtrt_sampler::frame_take(vyr::pt::FloatFrame &out) { return m_renderer.takeFrame(out); }

bool vyrRtrt_sampler::frame_take8(vyr::pt::Frame8 &out) { return m_renderer.takeFrame8(out); }

void vyrRtrt_sampler::rebuild(vyrScene *scene)
{
    // Cleared before the size and scene are read: a change that arrives during the rebuild sets it
    // again and the next frame rebuilds.
    m_changed = false;
    int width, height;
    {
        // Copies the pair under the lock, so width and height belong together, and releases it
        // before the scene conversion.
        std::lock_guard<std::mutex> lock(m_sizeMutex);
        width = m_width;
        height = m_height;
    }
    if (width <= 0 || height <= 0) {
        const vyrParam_list &image = vyr_scene_settings(scene)->image;
        width = imageInt(image, "width", kDefaultWidth);
        height = imageInt(image, "height", kDefaultHeight);
    }
    m_renderer.setResolution(width, height);
    m_renderer.setScene(vyr_scene_to_pt(scene, width, height));
}

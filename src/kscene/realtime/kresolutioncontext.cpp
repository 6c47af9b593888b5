/*
 * Holds the render size and its reduced aspect, and passes changes on to the engine. The viewport
 * mode decides who leads: in mode 1 the size follows the view, in mode 2 it is the view's size
 * times the stereo factors, and in mode 0 it is set on its own. View resizes, user requests and
 * lens updates end in setResolution(), which adjusts the size for a panorama, writes it to a
 * linked engine and signals it. Nothing is set until setEngine() has supplied an engine.
 */
#include "kscene/realtime/kresolutioncontext.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

#include "kscene/camera/icameramodel.h"
#include "kscene/camera/kcameralenshelper.h"
#include "kscene/realtime/kresolutionpresets.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

namespace words = vyrRT_settings_words;

namespace {

// Setting numbers for settings_get and settings_set. The record's layout depends on the setting:
// two int32 values for the resolution, a bool for the next two, a character pointer for the aspect
// text.
constexpr int kResolution = 1;
constexpr int kKeepAspect = 28;
constexpr int kResolutionLocked = 38;
constexpr int kAspectText = 63;

// Stricter than std::stoi, which accepts leading blanks and a sign. The empty string fails too, so
// "16:" and ":9" are refused, as is "16:9:1", whose second part still holds a colon.
bool allDigits(const std::string &s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

} // namespace

// With nested guards only the outermost one takes the lock. An inner guard finds it set, keeps a
// null m_context and so releases nothing. The flag changes in the context alone, not in the
// engine, and the context must outlive the guard.
KResolutionContext::ScopedResolutionLock::ScopedResolutionLock(KResolutionContext *context)
{
    if (!context || context->m_locked)
        return;
    m_context = context;
    context->m_locked = true;
    emit context->resolutionLockUpdated(true);
}

KResolutionContext::ScopedResolutionLock::~ScopedResolutionLock()
{
    if (!m_context)
        return;
    m_context->m_locked = false;
    emit m_context->resolutionLockUpdated(false);
}

KResolutionContext::KResolutionContext(ICameraModel *camera)
    : QObject(nullptr), m_camera(camera), m_presets(std::make_unique<KResolutionPresets>())
{
    if (camera && camera->lensHelper())
        connect(camera->lensHelper(), &KCameraLensHelper::panoramaUpdated, this,
                &KResolutionContext::onPanoramaUpdated);
}

KResolutionContext::~KResolutionContext() = default;

// Callers pass the member's present value as the fallback, so a missing engine or a failed read
// leaves that member as it was.
bool KResolutionContext::readBool(int setting, bool fallback) const
{
    vyrRT_settings record{};
    if (!m_api || !m_api->settings_get(setting, &record))
        return fallback;
    return words::getBool(record, 0);
}

// Terms come back as written, not reduced: "32:18" gives 32 and 18. Text of the wrong form leaves
// w and h untouched.
bool KResolutionContext::parseAspect(const char *text, int &w, int &h)
{
    if (!text)
        return false;
    // The whole text as ([[:digit:]]+):([[:digit:]]+), matched by hand: a
    // regular-expression engine recurses once a character on long input.
    const std::string s(text);
    const size_t colon = s.find(':');
    const std::string first = colon == std::string::npos ? std::string() : s.substr(0, colon);
    const std::string second = colon == std::string::npos ? std::string() : s.substr(colon + 1);
    if (!allDigits(first) || !allDigits(second)) {
        vyr_warning("Unknown aspect ratio '%s'\n", text);
        return false;
    }
    // Only digits get this far, so what throws here is a number too large for int. The first term
    // may already be stored when the second throws, hence both are reset.
    try {
        w = std::stoi(first);
        h = std::stoi(second);
    } catch (const std::exception &e) {
        vyr_warning("Incorrect aspect ratio '%s', (%s)\n", text, e.what());
        w = h = 1;
        return false;
    }
    if (w == 0 || h == 0) {
        vyr_warning("Incorrect aspect ratio '%s', (%s)\n", text, "zero term");
        w = h = 1;
        return false;
    }
    return true;
}

// For a scene of 1920x1080 and a view of 1000x700 the engine is given 1000x700 and 1920x1080 is
// returned, to be passed to loadFromEngine(). An empty result means that nothing was replaced.
QSize KResolutionContext::applyViewportHint(vyrRT_api *api, const QSize &viewport)
{
    if (!api || viewport.width() < 1 || viewport.height() < 1)
        return {};
    vyrRT_settings record{};
    // A flag that cannot be read counts like one that is set: the scene's resolution stays.
    for (const int setting : {kKeepAspect, kResolutionLocked})
        if (!api->settings_get(setting, &record) || words::getBool(record, 0))
            return {};
    if (!api->settings_get(kResolution, &record))
        return {};
    const QSize scene(words::get<int32_t>(record, 0), words::get<int32_t>(record, 1));
    if (scene == viewport)
        return {};
    vyrRT_settings size{};
    words::put<int32_t>(size, 0, viewport.width());
    words::put<int32_t>(size, 1, viewport.height());
    if (!api->settings_set(kResolution, &size))
        return {};
    return scene;
}

// The aspect comes from the first source that works: the engine's text, the scene's resolution
// from before the viewport hint, then the current size. The size must therefore be synced before
// the aspect is chosen.
void KResolutionContext::loadFromEngine(const QSize &sceneResolution)
{
    m_keepAspect = readBool(kKeepAspect, m_keepAspect);
    m_locked = readBool(kResolutionLocked, m_locked);
    syncResolutionFromEngine();
    vyrRT_settings record{};
    const char *text = nullptr;
    if (m_api && m_api->settings_get(kAspectText, &record))
        text = words::get<const char *>(record, 0);
    // Parsed into copies, since parseAspect() may leave 1:1 behind on failure. The members have to
    // keep their old values for setAspect() to compare with.
    int w = m_aspectWidth, h = m_aspectHeight;
    if (parseAspect(text, w, h)) {
        m_aspectWidth = w;
        m_aspectHeight = h;
    } else if (sceneResolution.width() > 0 && sceneResolution.height() > 0) {
        setAspect(unsigned(sceneResolution.width()), unsigned(sceneResolution.height()));
    } else {
        setAspect(unsigned(m_width), unsigned(m_height));
    }
}

// Height over width, so 16:9 gives 0.5625.
double KResolutionContext::aspectRatio() const
{
    return m_aspectWidth != 0 ? double(m_aspectHeight) / double(m_aspectWidth) : 1.0;
}

// Takes the stereo factors out again: 2000x1000 with a horizontal factor of 2 gives 1000x1000.
QSize KResolutionContext::scaledResolution() const
{
    return QSize(m_width / std::max(1, m_factorX), m_height / std::max(1, m_factorY));
}

float KResolutionContext::devicePixelRatio() const
{
    return m_centralWidget ? float(m_centralWidget->devicePixelRatioF()) : 1.f;
}

// Counterpart of viewportPixelRatio(): with a widget, one of the two carries the device ratio and
// the other is 1. At a device ratio of 2 they are 2 and 1 with the setting on, 1 and 2 with it
// off. The setting is read at each call, so a change needs no notification.
float KResolutionContext::renderPixelRatio() const
{
    const bool highDpi = KSettings(QStringLiteral("ui")).value(QStringLiteral("ImageRenderInHighDPI"), false).toBool();
    return m_centralWidget && highDpi ? devicePixelRatio() : 1.f;
}

float KResolutionContext::viewportPixelRatio() const
{
    const bool highDpi = KSettings(QStringLiteral("ui")).value(QStringLiteral("ImageRenderInHighDPI"), false).toBool();
    return m_centralWidget && !highDpi ? devicePixelRatio() : 1.f;
}

void KResolutionContext::syncResolutionFromEngine()
{
    vyrRT_settings record{};
    if (!m_api || !m_api->settings_get(kResolution, &record))
        return;
    m_width = words::get<int32_t>(record, 0);
    m_height = words::get<int32_t>(record, 1);
}

// Reduces by the greatest common divisor: 1920 and 1080 share 120, giving 16:9. A zero term
// changes nothing, and an aspect equal to the present one is not written to the engine again.
void KResolutionContext::setAspect(unsigned w, unsigned h)
{
    if (w == 0 || h == 0)
        return;
    const unsigned g = std::gcd(w, h);
    const unsigned rw = w / g, rh = h / g;
    if (int(rw) == m_aspectWidth && int(rh) == m_aspectHeight)
        return;
    m_aspectWidth = int(rw);
    m_aspectHeight = int(rh);
    m_aspectText = std::to_string(rw) + ":" + std::to_string(rh);
    if (m_api) {
        vyrRT_settings record{};
        words::put<const char *>(record, 0, m_aspectText.c_str());
        m_api->settings_set(kAspectText, &record);
    }
}

// Switching on takes the current size as the aspect to keep; switching off leaves the last aspect
// in place.
void KResolutionContext::setKeepAspectRatio(bool on)
{
    m_keepAspect = on;
    if (on)
        setAspect(unsigned(m_width), unsigned(m_height));
}

void KResolutionContext::setResolution(unsigned w, unsigned h)
{
    if (!m_api || (w == 0 && h == 0))
        return;
    const QSize old(m_width, m_height);
    const QSize requested{int(w), int(h)};
    if (m_panorama && m_camera && m_camera->lensHelper()) {
        const QSize aspect = m_camera->lensHelper()->panoramaAspect();
        const unsigned aw = unsigned(std::max(1, aspect.width())), ah = unsigned(std::max(1, aspect.height()));
        // Rounds the width up to a multiple of the aspect's width and derives the height from it,
        // ignoring the height passed in. With 2:1, a width of 1001 becomes 1002 and the height
        // 501.
        w = (w + aw - 1) / aw * aw;
        h = ah * (w / aw);
    }
    m_width = int(w);
    m_height = int(h);
    if (m_engineLinked) {
        vyrRT_settings current{};
        const bool read = m_api->settings_get(kResolution, &current);
        // Written only where the engine differs, or where its value could not be read.
        if (!read || words::get<int32_t>(current, 0) != m_width || words::get<int32_t>(current, 1) != m_height) {
            vyrRT_settings record{};
            words::put<int32_t>(record, 0, m_width);
            words::put<int32_t>(record, 1, m_height);
            m_api->settings_set(kResolution, &record);
        }
        // Only a size that follows the view is stored as the user's default. Mode 2 touches
        // neither default nor aspect; onPanoramaUpdated() sets the aspect itself there.
        if (m_viewportMode == 1) {
            KSettings ui(QStringLiteral("ui"));
            ui.setValue(QStringLiteral("defaultWidth"), m_width, QString());
            ui.setValue(QStringLiteral("defaultHeight"), m_height, QString());
            if (!m_keepAspect)
                setAspect(w, h);
        } else if (m_viewportMode == 0) {
            setAspect(w, h);
        }
    }
    emit frameResolutionChanged(old, requested);
}

void KResolutionContext::viewportResized(const QSize &size)
{
    // Recorded in mode 0 too, where the resolution does not follow, because onPanoramaUpdated()
    // needs the view's size when it leaves that mode.
    m_viewportSize = size;
    if (size.width() < 0 || size.height() < 0)
        return;
    if (m_viewportMode == 1)
        setResolution(unsigned(size.width()), unsigned(size.height()));
    else if (m_viewportMode == 2)
        setResolution(unsigned(size.width() * m_factorX), unsigned(size.height() * m_factorY));
}

// Outside mode 0 this asks for another view size instead of setting the resolution, which follows
// through viewportResized(). The stereo factors are divided out first: 1600x600 with a horizontal
// factor of 2 asks for a view of 800x600.
void KResolutionContext::requestResolution(const QSize &size)
{
    if (m_viewportMode == 0)
        setResolution(unsigned(std::max(0, size.width())), unsigned(std::max(0, size.height())));
    else if (m_viewportMode == 1)
        emit changeViewportResolution(size.width(), size.height());
    else
        emit changeViewportResolution(size.width() / m_factorX, size.height() / m_factorY);
}

void KResolutionContext::setViewportMode(int mode)
{
    if (mode == m_viewportMode)
        return;
    // Emitted before the member changes, so a directly connected slot still reads the old mode.
    emit disableResolutionSettings(mode != 1);
    m_viewportMode = mode;
}

// Goes through the controller and leaves m_keepAspect alone. Without a controller the default is
// not stored either.
void KResolutionContext::setKeepAspectRatioSetting(bool value, bool storeDefault)
{
    if (!m_controller)
        return;
    m_controller->setBoolSetting(value, kKeepAspect, true);
    if (storeDefault)
        KSettings(QStringLiteral("ui")).setValue(QStringLiteral("defaultKeepAspectRatio"), value, QString());
}

void KResolutionContext::setResolutionLockedSetting(bool value, bool storeDefault)
{
    if (!m_controller)
        return;
    m_controller->setBoolSetting(value, kResolutionLocked, true);
    if (storeDefault)
        KSettings(QStringLiteral("ui")).setValue(QStringLiteral("defaultLockResolution"), value, QString());
}

void KResolutionContext::applyAspectToRenderOptions()
{
    if (!m_controller || m_aspectWidth == 0)
        return;
    KRenderSettingsController::RenderOptions &options = m_controller->renderOptions();
    // The product is formed in double, so it cannot overflow int. A width of 1920 at 16:9 gives
    // 1080.
    options.height = int32_t(std::lround(double(options.width) * m_aspectHeight / m_aspectWidth));
}

void KResolutionContext::restoreSavedSettings()
{
    if (!m_controller)
        return;
    m_controller->setBoolSetting(m_savedKeepAspect, kKeepAspect, true);
    m_controller->setBoolSetting(m_savedLock, kResolutionLocked, true);
}

void KResolutionContext::onPanoramaUpdated()
{
    KCameraLensHelper *lens = m_camera ? m_camera->lensHelper() : nullptr;
    if (!lens)
        return;
    // The old values are needed below, to rescale the pixel count and to tell which mode is being
    // left.
    const bool oldStereo = m_stereo;
    const int oldMode = m_viewportMode;
    m_stereo = lens->isStereo();
    m_panorama = lens->panoramaType() == 0 || lens->panoramaType() == 1;
    // A mono lens gives -1, which matches neither test, so both factors stay 1.
    const int side = m_stereo ? lens->isSideBySide() : -1;
    m_factorX = side == 1 ? 2 : 1;
    m_factorY = side == 0 ? 2 : 1;

    if (m_panorama) {
        // The pixel count is kept while the shape changes, doubled on entering stereo and halved
        // on leaving it. For 1920x1080 and an aspect of 2:1, the root of 2073600 / 0.5 is cut to
        // 2036, already a multiple of 2, and the height becomes 1018.
        double pixels = double(int64_t(m_width) * int64_t(m_height));
        if (oldStereo != m_stereo)
            pixels *= m_stereo ? 2.0 : 0.5;
        // Has to precede setResolution(): in mode 1 that would store the panorama's size as the
        // user's default.
        setViewportMode(0);
        m_savedKeepAspect = m_keepAspect;
        m_savedLock = m_locked;
        if (m_controller)
            m_controller->setBoolSetting(false, kResolutionLocked, true);
        const QSize aspect = lens->panoramaAspect();
        const double aw = std::max(1, aspect.width()), ah = std::max(1, aspect.height());
        int64_t w = int64_t(std::trunc(std::sqrt(pixels / (ah / aw))));
        const int64_t step = int64_t(aw);
        w = (w + step - 1) / step * step;
        const int64_t h = int64_t(ah * double(w / step));
        // Aspect keeping is off while the new size is set and on again afterwards, when
        // setResolution() may have taken over the new aspect.
        if (m_controller)
            m_controller->setBoolSetting(false, kKeepAspect, true);
        setResolution(unsigned(w), unsigned(h));
        if (m_controller)
            m_controller->setBoolSetting(true, kKeepAspect, true);
    } else if (m_stereo) {
        setViewportMode(2);
        const unsigned w = unsigned(std::max(0, m_viewportSize.width() * m_factorX));
        const unsigned h = unsigned(std::max(0, m_viewportSize.height() * m_factorY));
        // Set by hand because setResolution() leaves the aspect alone in mode 2.
        setAspect(w, h);
        setResolution(w, h);
        if (oldMode == 0)
            restoreSavedSettings();
    } else if (oldMode != 1) {
        // Reached only from another mode. An ordinary lens updated in mode 1 changes no size or
        // setting.
        setViewportMode(1);
        const unsigned w = unsigned(std::max(0, m_viewportSize.width()));
        const unsigned h = unsigned(std::max(0, m_viewportSize.height()));
        setAspect(w, h);
        setResolution(w, h);
        restoreSavedSettings();
    }
    emit panoramaInfoUpdated();
}

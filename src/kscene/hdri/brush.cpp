/*
 * Holds the settings of the brushes that make up an environment map, and works out gradient
 * colours and sun positions from them. Setters bring a value into range where it has one, store it
 * and then call changed(); many return early when nothing differs. Each subclass extends the base
 * comparison with its own fields, and its clone starts from a new brush that takes over the common
 * fields through copyFrom(). The sky brush also shares a sky object with the engine: writes to it
 * go through writeSettings() under the sky mutex, and unless the sun is placed by hand its angles
 * are read back from there.
 */
#include "kscene/hdri/brush.h"

#include <algorithm>
#include <cmath>

#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/map.h"
#include "vyrrender/shaders/vyrsky.h"

namespace vyr {
namespace hdri {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
}

std::ostream &operator<<(std::ostream &s, BlendMode mode)
{
    switch (mode) {
    case BlendMode::Add: return s << "BlendMode(Add)";
    case BlendMode::Multiply: return s << "BlendMode(Multiply)";
    case BlendMode::Alpha: return s << "BlendMode(Alpha)";
    case BlendMode::Screen: return s << "BlendMode(Screen)";
    }
    // Reached by a value outside the enumeration, such as one cast from an integer.
    return s << "BlendMode(?)";
}

// ------------------------------------------------------------------ Brush

bool Brush::setSize(int32_t width, int32_t height)
{
    width = std::clamp(width, 0, kMaxMapWidth);
    height = std::clamp(height, 0, kMaxMapHeight);
    // Compared after clamping, so a request above the limit does nothing when the brush is already
    // at the limit. The result is true in either case.
    if (width == m_width && height == m_height)
        return true;
    m_width = width;
    m_height = height;
    changed();
    return true;
}

bool Brush::equals(const Element &other) const
{
    if (!Element::equals(other))
        return false;
    // The cast is unchecked, here and in the subclasses: other has to be of the same brush type.
    const Brush &o = static_cast<const Brush &>(other);
    if (m_isBackground != o.m_isBackground)
        return false;
    // Only the settings that matter for the kind of brush are compared. Two backgrounds may differ
    // in blend mode and still be equal, and two other brushes may differ in blur, tilt or size.
    if (m_isBackground) {
        if (m_blur != o.m_blur || m_tiltAzimuth != o.m_tiltAzimuth || m_tiltInclination != o.m_tiltInclination ||
            m_width != o.m_width || m_height != o.m_height)
            return false;
    } else if (m_blendMode != o.m_blendMode) {
        return false;
    }
    return m_colorModifier == o.m_colorModifier;
}

void Brush::setBlendMode(BlendMode mode)
{
    if (mode == m_blendMode)
        return;
    m_blendMode = mode;
    changed();
}

void Brush::setBlur(float blur)
{
    // A negative blur is ignored, not clamped to 0, so the old value stays.
    if (blur < 0 || blur == m_blur)
        return;
    m_blur = blur;
    changed();
}

void Brush::setTilt(float azimuth, float inclination)
{
    // Compared after wrapping, so that an angle equal to the current one once
    // wrapped (-720, -0) changes nothing and a stored tilt reads back as written.
    const float a = wrapAngle360(azimuth);
    const float i = std::clamp(inclination, -180.0f, 180.0f);
    if (a == m_tiltAzimuth && i == m_tiltInclination)
        return;
    m_tiltAzimuth = a;
    m_tiltInclination = i;
    changed();
}

void Brush::setColorModifier(const ColorModifier &modifier)
{
    m_colorModifier = modifier;
    changed();
}

void Brush::setGain(float gain)
{
    if (gain == m_colorModifier.gain)
        return;
    ColorModifier m = m_colorModifier;
    m.gain = gain;
    setColorModifier(m);
    changed();
}

void Brush::setIsBackground(bool background)
{
    if (background == m_isBackground)
        return;
    m_isBackground = background;
    changed();
}

void Brush::copyFrom(const Brush &other)
{
    // Assigns the fields directly and does not call changed(). A new field of Brush has to be
    // added here, or clones will lose it.
    copyElementFields(other);
    m_width = other.m_width;
    m_height = other.m_height;
    m_blendMode = other.m_blendMode;
    m_isBackground = other.m_isBackground;
    m_colorModifier = other.m_colorModifier;
    m_blur = other.m_blur;
    m_tiltAzimuth = other.m_tiltAzimuth;
    m_tiltInclination = other.m_tiltInclination;
}

// ------------------------------------------------------------- BrushColor

std::shared_ptr<BrushColor> BrushColor::create(float r, float g, float b)
{
    std::shared_ptr<BrushColor> brush(new BrushColor());
    brush->m_color = {r, g, b};
    return brush;
}

bool BrushColor::equals(const Element &other) const
{
    return Brush::equals(other) && m_color == static_cast<const BrushColor &>(other).m_color;
}

BrushPtr BrushColor::clone() const
{
    // The pattern of all clones: create the brush, then let copyFrom() bring the common fields.
    // That call knows nothing of subclass fields, so a new one has to be copied in the subclass's
    // clone() and compared in its equals().
    auto b = create(m_color.r, m_color.g, m_color.b);
    b->copyFrom(*this);
    return b;
}

void BrushColor::setColor(const vyrColor &color)
{
    m_color = color;
    changed();
}

// ------------------------------------------------------------- BrushImage

std::shared_ptr<BrushImage> BrushImage::create(const std::string &fileName)
{
    std::shared_ptr<BrushImage> brush(new BrushImage());
    brush->m_filename = fileName;
    return brush;
}

bool BrushImage::equals(const Element &other) const
{
    return Brush::equals(other) && m_filename == static_cast<const BrushImage &>(other).m_filename;
}

BrushPtr BrushImage::clone() const
{
    auto b = create(m_filename);
    b->copyFrom(*this);
    return b;
}

bool BrushImage::setFilename(const std::string &fileName, bool report)
{
    if (fileName == m_filename)
        return true;
    m_filename = fileName;
    // With report false the name changes silently, and telling others is left to the caller.
    if (report)
        changed();
    return true;
}

// ---------------------------------------------------------- BrushGradient

std::shared_ptr<BrushGradient> BrushGradient::create() { return std::shared_ptr<BrushGradient>(new BrushGradient()); }

bool BrushGradient::equals(const Element &other) const
{
    if (!Brush::equals(other))
        return false;
    const BrushGradient &o = static_cast<const BrushGradient &>(other);
    // The sizes must match before the loops run, as they index both lists with the same i.
    if (m_angle != o.m_angle || m_colorStops.size() != o.m_colorStops.size() ||
        m_alphaStops.size() != o.m_alphaStops.size())
        return false;
    for (size_t i = 0; i < m_colorStops.size(); ++i) {
        const ColorStop &a = m_colorStops[i], &b = o.m_colorStops[i];
        if (a.x != b.x || a.in != b.in || a.out != b.out || a.r != b.r || a.g != b.g || a.b != b.b || a.gain != b.gain)
            return false;
    }
    for (size_t i = 0; i < m_alphaStops.size(); ++i) {
        const AlphaStop &a = m_alphaStops[i], &b = o.m_alphaStops[i];
        if (a.x != b.x || a.in != b.in || a.out != b.out || a.alpha != b.alpha)
            return false;
    }
    return true;
}

BrushPtr BrushGradient::clone() const
{
    auto b = create();
    b->copyFrom(*this);
    b->m_colorStops = m_colorStops;
    b->m_alphaStops = m_alphaStops;
    b->m_angle = m_angle;
    return b;
}

void BrushGradient::setAngle(float degrees)
{
    const float a = std::clamp(degrees, -180.0f, 180.0f);
    if (a == m_angle)
        return;
    m_angle = a;
    changed();
}

void BrushGradient::setColorStops(const std::vector<ColorStop> &stops)
{
    m_colorStops = stops;
    changed();
}

void BrushGradient::setAlphaStops(const std::vector<AlphaStop> &stops)
{
    m_alphaStops = stops;
    changed();
}

void BrushGradient::setStops(const std::vector<ColorStop> &colors, const std::vector<AlphaStop> &alphas)
{
    // Replaces both lists before the single changed(), so nobody is told of new colours paired
    // with old alphas. The stops are stored in the order given, and segment() expects them by
    // ascending x.
    m_colorStops = colors;
    m_alphaStops = alphas;
    changed();
}

namespace {

// Index of the segment's right stop and the blend within it; -1 / -2 for
// before the first / after the last stop. A position that is not a number
// (a damaged document's stop, a degenerate placement's x) compares false
// both ways: x counts as before the first stop, and the scan ends at the
// last stop however the stops compare.
template <class Stop>
int segment(const std::vector<Stop> &stops, float x, float &blend)
{
    // Needs at least two stops, since the scan below starts at index 1; the callers deal with none
    // and one themselves.
    if (!(x > stops.front().x))
        return -1;
    if (x >= stops.back().x)
        return -2;
    // Stops at the first stop to the right of x, passing over stops at x itself. With stops at 0,
    // 0.5, 0.5 and 1, x = 0.5 gives i = 3 and blend 0, hence the second stop at 0.5, while an x
    // just below it gives i = 1. Two stops at one position thus make a hard edge.
    size_t i = 1;
    while (i + 1 < stops.size() && !(x < stops[i].x))
        ++i;
    const Stop &l = stops[i - 1], &r = stops[i];
    if (x <= l.x) {
        blend = 0;
    } else if (x >= r.x) {
        blend = 1;
    } else {
        // A cubic from 0 to 1 whose slope is l.out at the left stop and r.in at the right one.
        // Slopes of 1 and 1 give a straight line; 0 and 0 give 3u² - 2u³, so u = 0.25 yields
        // 0.15625. Steep slopes can overshoot, hence the clamp.
        const float u = (x - l.x) / (r.x - l.x);
        const float c = l.out, rr = r.in;
        blend = std::clamp(((3 - 2 * c - rr + (c + rr - 2) * u) * u + c) * u, 0.0f, 1.0f);
        // A slope that is not a number passes through std::clamp unchanged; the left stop is used
        // then.
        if (std::isnan(blend))
            blend = 0;
    }
    return int(i);
}

// The gain is applied before blending, so brightness is blended too: halfway between white at gain
// 4 and white at gain 1 the result is 2.5.
vyrColor stopColor(const ColorStop &s) { return {s.r * s.gain, s.g * s.gain, s.b * s.gain}; }

} // namespace

vyrColor BrushGradient::colorAt(const std::vector<ColorStop> &stops, float x)
{
    // No stops mean plain white, the neutral colour under multiplication, and a single stop holds
    // for all x.
    if (stops.empty())
        return {1, 1, 1};
    if (stops.size() == 1)
        return stopColor(stops[0]);
    float b = 0;
    const int i = segment(stops, x, b);
    if (i == -1)
        return stopColor(stops.front());
    if (i == -2)
        return stopColor(stops.back());
    // Here i is at least 1, as segment() returns either a negative code or the index of a right
    // stop.
    const vyrColor l = stopColor(stops[size_t(i) - 1]), r = stopColor(stops[size_t(i)]);
    return {l.r + (r.r - l.r) * b, l.g + (r.g - l.g) * b, l.b + (r.b - l.b) * b};
}

float BrushGradient::alphaAt(const std::vector<AlphaStop> &stops, float x)
{
    // Without alpha stops the gradient is fully opaque.
    if (stops.empty())
        return 1;
    if (stops.size() == 1)
        return stops[0].alpha;
    float b = 0;
    const int i = segment(stops, x, b);
    if (i == -1)
        return stops.front().alpha;
    if (i == -2)
        return stops.back().alpha;
    const float l = stops[size_t(i) - 1].alpha, r = stops[size_t(i)].alpha;
    return l + (r - l) * b;
}

// --------------------------------------------------------------- BrushSky

std::shared_ptr<BrushSky> BrushSky::create() { return std::shared_ptr<BrushSky>(new BrushSky()); }

bool BrushSky::equals(const Element &other) const
{
    if (!Brush::equals(other))
        return false;
    const BrushSky &o = static_cast<const BrushSky &>(other);
    if (!(m_date == o.m_date) || m_time != o.m_time || m_turbidity != o.m_turbidity || m_latitude != o.m_latitude ||
        m_longitude != o.m_longitude || m_skyConstant != o.m_skyConstant ||
        m_customSunPosition != o.m_customSunPosition || m_sunSizeMultiplier != o.m_sunSizeMultiplier ||
        m_groundColor != o.m_groundColor)
        return false;
    // The angles count only when set by hand. Otherwise they follow from the date, time and
    // location compared above, and may merely not have been computed yet in one of the brushes.
    if (m_customSunPosition && (m_sunAzimuth != o.m_sunAzimuth || m_sunInclination != o.m_sunInclination))
        return false;
    return true;
}

BrushPtr BrushSky::clone() const
{
    auto b = create();
    // The engine's sky is not passed on: the copy gets one in mapChanged(). Until then the copied
    // sun angles stand, since updateSun() does nothing without a sky.
    b->copyFrom(*this);
    b->m_date = m_date;
    b->m_time = m_time;
    b->m_turbidity = m_turbidity;
    b->m_latitude = m_latitude;
    b->m_longitude = m_longitude;
    b->m_skyConstant = m_skyConstant;
    b->m_sunSizeMultiplier = m_sunSizeMultiplier;
    b->m_customSunPosition = m_customSunPosition;
    b->m_sunAzimuth = m_sunAzimuth;
    b->m_sunInclination = m_sunInclination;
    b->m_groundColor = m_groundColor;
    return b;
}

void BrushSky::mapChanged()
{
    // Once both are held they are kept, and later calls return here.
    if (m_sky && m_scene)
        return;
    const MapPtr m = map();
    // A brush without a map, or whose map has no owner, stays without a sky; a later call can
    // still supply one.
    const std::shared_ptr<EnvironmentApi> api = m ? m->owner() : nullptr;
    if (!api)
        return;
    m_scene = api->scene();
    m_sky = api->sky();
    // Dates, times and places set before there was a sky could not move the sun, so its angles are
    // brought up to date now.
    updateSun();
}

vyrSky *BrushSky::engineSky() const
{
    // Setters such as setTurbidity() change only the brush, so the settings are written out before
    // the sky is handed over.
    pushToEngine();
    return m_sky;
}

bool BrushSky::snapshot(vyrSky &out) const
{
    // Without an engine sky the result is false and out stays untouched. No lock is needed for the
    // rest, as only the caller's object is written.
    if (!m_sky)
        return false;
    writeSettings(out);
    return true;
}

void BrushSky::setDate(const Date &date)
{
    m_date = date;
    // Comes before changed(), so that whoever reacts to the change finds the sun angles already
    // matching the new date. The setters for time and location keep the same order.
    updateSun();
    changed();
}

void BrushSky::setTime(float hours)
{
    // Clamped, not wrapped: 25 becomes 24, not 1.
    m_time = std::clamp(hours, 0.0f, 24.0f);
    updateSun();
    changed();
}

void BrushSky::setLocation(float latitude, float longitude)
{
    m_latitude = std::clamp(latitude, -90.0f, 90.0f);
    m_longitude = std::clamp(longitude, -180.0f, 180.0f);
    updateSun();
    changed();
}

void BrushSky::setTurbidity(float turbidity)
{
    m_turbidity = std::max(turbidity, 1.0f);
    changed();
}

void BrushSky::setSunSizeMultiplier(float multiplier)
{
    // The lower bound lies just above zero, so a multiplier of 0 is stored as 0.00001.
    const float m = std::clamp(multiplier, 0.00001f, 100.0f);
    if (m == m_sunSizeMultiplier)
        return;
    m_sunSizeMultiplier = m;
    changed();
}

void BrushSky::setSunAzimuth(float degrees)
{
    const float a = std::clamp(degrees, -180.0f, 180.0f);
    if (a == m_sunAzimuth)
        return;
    m_sunAzimuth = a;
    changed();
}

void BrushSky::setSunInclination(float degrees)
{
    const float i = std::clamp(degrees, -90.0f, 90.0f);
    if (i == m_sunInclination)
        return;
    m_sunInclination = i;
    changed();
}

void BrushSky::setGroundColor(const vyrColor &color)
{
    if (color == m_groundColor)
        return;
    m_groundColor = color;
    changed();
}

void BrushSky::setCustomSunPosition(bool custom)
{
    m_customSunPosition = custom;
    changed();
}

// Takes no lock itself. A caller passing the engine's sky must hold vyr_sky_mutex(); one passing a
// private sky need not.
void BrushSky::writeSettings(vyrSky &sky) const
{
    sky.latitude = m_latitude;
    sky.longitude = m_longitude;
    sky.year = m_date.year;
    sky.month = m_date.month;
    sky.day = m_date.day;
    sky.time = m_time;
    sky.skyConstant = m_skyConstant;
    sky.turbidity = m_turbidity;
    sky.sunSizeMultiplier = m_sunSizeMultiplier;
    sky.groundColor[0] = m_groundColor.r;
    sky.groundColor[1] = m_groundColor.g;
    sky.groundColor[2] = m_groundColor.b;
    sky.enabled = true;
    // The sun comes last, once date, time and location are in place for computeSun(). A sun set by
    // hand bypasses that calculation and is given as a direction.
    if (m_customSunPosition) {
        const double a = double(m_sunAzimuth * kDegToRad);
        const double e = double(-m_sunInclination * kDegToRad);
        const double d[3] = {-std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e)};
        sky.setSunDirection(d);
    } else {
        sky.computeSun();
    }
}

std::pair<float, float> BrushSky::readSun(const vyrSky &sky) const
{
    double d[3];
    sky.sunDirection(d);
    // Rounding can push the component slightly past 1, where asin gives NaN; the clamp prevents
    // that.
    const float inclination = float(std::asin(std::clamp(d[1], -1.0, 1.0)) * 180.0 / 3.14159265358979323846);
    const float azimuth = float(-std::atan2(d[2], -d[0]) * 180.0 / 3.14159265358979323846);
    return {inclination, azimuth};
}

void BrushSky::pushToEngine() const
{
    if (!m_sky)
        return;
    std::lock_guard<std::mutex> lock(vyr_sky_mutex());
    writeSettings(*m_sky);
}

void BrushSky::updateSun()
{
    // With a sun placed by hand the stored angles are the user's and must not be overwritten.
    if (m_customSunPosition || !m_sky)
        return;
    std::pair<float, float> sun;
    {
        // Calls writeSettings() directly because pushToEngine() would lock the same mutex again,
        // and a std::mutex locked twice by one thread can deadlock. The lock covers only the work
        // on the shared sky and ends before the brush's own angles are stored.
        std::lock_guard<std::mutex> lock(vyr_sky_mutex());
        writeSettings(*m_sky);
        m_sky->computeSun();
        sun = readSun(*m_sky);
    }
    m_sunInclination = sun.first;
    m_sunAzimuth = wrapAngle180(sun.second);
}

std::pair<float, float> BrushSky::sunPositionAt(float hour) const
{
    // A private copy: the engine's sky keeps the brush's own time.
    vyrSky sky;
    {
        std::lock_guard<std::mutex> lock(vyr_sky_mutex());
        // Without an engine sky the calculation goes on with a default one.
        if (m_sky)
            sky = *m_sky;
    }
    // The order matters: writeSettings() stores the brush's own time, which the given hour then
    // replaces. The final computeSun() also overrides a sun placed by hand, so the result always
    // follows the hour.
    writeSettings(sky);
    sky.time = hour;
    sky.computeSun();
    return readSun(sky);
}

std::vector<SunSample> BrushSky::sunPath(int count) const
{
    std::vector<SunSample> path;
    if (count <= 0)
        return path;
    path.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Evenly spaced from midnight, with hour 24 left out: a count of 4 gives 0, 6, 12 and 18.
        const float hour = 24.0f / float(count) * float(i);
        const std::pair<float, float> p = sunPositionAt(hour);
        // The pair holds the inclination first, then the azimuth.
        path.push_back({hour, p.first, p.second});
    }
    return path;
}

// -------------------------------------------------------------- BrushCopy

std::shared_ptr<BrushCopy> BrushCopy::create()
{
    std::shared_ptr<BrushCopy> b(new BrushCopy());
    b->setBlendMode(BlendMode::Alpha);
    return b;
}

std::shared_ptr<BrushCopy> BrushCopy::createAt(float azimuth, float inclination)
{
    std::shared_ptr<BrushCopy> b(new BrushCopy());
    b->m_sourceAzimuth = wrapAngle180(azimuth);
    b->m_sourceInclination = clampInclination(inclination);
    return b;
}

bool BrushCopy::equals(const Element &other) const
{
    const BrushCopy *o = static_cast<const BrushCopy *>(&other);
    return Brush::equals(other) && m_sourceAzimuth == o->m_sourceAzimuth &&
           m_sourceInclination == o->m_sourceInclination;
}

BrushPtr BrushCopy::clone() const
{
    // The source passes through the wrap and clamp once more, which it has already been through;
    // copyFrom() then brings the blend mode.
    auto b = createAt(m_sourceAzimuth, m_sourceInclination);
    b->copyFrom(*this);
    return b;
}

std::pair<float, float> BrushCopy::sourceRadians() const
{
    return {m_sourceAzimuth * kDegToRad, m_sourceInclination * kDegToRad};
}

void BrushCopy::setSource(float azimuth, float inclination)
{
    // The azimuth wraps around while the inclination is limited, since going round the horizon
    // returns to the start and going past a pole does not.
    m_sourceAzimuth = wrapAngle180(azimuth);
    m_sourceInclination = clampInclination(inclination);
    changed();
}

} // namespace hdri
} // namespace vyr

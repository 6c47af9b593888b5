/*
 * Keeps a gradient's stops in a vector and lets handles, each a gradient pointer and a stop id,
 * read and edit them. A handle looks its stop up by id on each call, so it survives the vector
 * moving its elements and reads fallback values once the stop is gone. Handle setters go through
 * editStop(), which changes the stop and then emits gradientChanged(). Ids come from a counter
 * that does not go back, so a removed stop's id is not given out again.
 */
#include "vyrwidgets/editors/kgradient.h"

#include <algorithm>

namespace {

// With this argument order a NaN comes out as 0.
double unit(double v) { return std::min(1.0, std::max(0.0, v)); }

vyrColor rgbOf(const QColor &c) { return vyrColor(float(c.redF()), float(c.greenF()), float(c.blueF())); }

// For the screen only: a component of 2.5 shows as 1, while the stop's rgb keeps the 2.5.
QColor displayOf(const vyrColor &c)
{
    return QColor::fromRgbF(unit(double(c.r)), unit(double(c.g)), unit(double(c.b)));
}

} // namespace

KGradientStop::operator bool() const { return m_gradient && m_gradient->find(m_id); }

// Defines one getter: expr is read from the stop, which the macro body names s, and fallback is
// returned when the gradient or the stop no longer exists.
#define STOP_FIELD(type, name, expr, fallback)                                                                       \
    type KGradientStop::name() const                                                                                 \
    {                                                                                                                \
        const KGradient::Stop *s = m_gradient ? m_gradient->find(m_id) : nullptr;                                    \
        return s ? (expr) : (fallback);                                                                              \
    }
STOP_FIELD(bool, isAlpha, s->alpha, false)
STOP_FIELD(double, location, s->location, 0.0)
STOP_FIELD(double, slopeIn, s->slopeIn, 0.0)
STOP_FIELD(double, slopeOut, s->slopeOut, 0.0)
STOP_FIELD(KColor, color, KColor(s->rgb), KColor())
STOP_FIELD(float, gain, s->gain, 1.f)
STOP_FIELD(double, alpha, s->color.alphaF(), 1.0)
#undef STOP_FIELD

void KGradientStop::setLocation(double location)
{
    if (m_gradient)
        m_gradient->editStop(m_id, [&](KGradient::Stop &s) { s.location = unit(location); });
}
void KGradientStop::setLocationOn(double value, double lo, double hi)
{
    // Value 5 on a scale from 0 to 20 gives 0.25. A scale from 3 to 3 would divide by zero, so
    // there 2 moves the stop to 0, 4 moves it to 1 and 3 leaves it alone.
    if (hi > lo)
        setLocation((value - lo) / (hi - lo));
    else if (value < lo)
        setLocation(0.0);
    else if (value > hi)
        setLocation(1.0);
}
void KGradientStop::setSlopeIn(double slope)
{
    if (m_gradient)
        m_gradient->editStop(m_id, [&](KGradient::Stop &s) { s.slopeIn = slope; });
}
void KGradientStop::setSlopeOut(double slope)
{
    if (m_gradient)
        m_gradient->editStop(m_id, [&](KGradient::Stop &s) { s.slopeOut = slope; });
}
void KGradientStop::setColor(const KColor &color)
{
    if (m_gradient)
        m_gradient->editStop(m_id, [&](KGradient::Stop &s) {
            // displayOf() returns an opaque colour, so the old alpha is saved and put back.
            const double a = s.color.alphaF();
            s.rgb = color.getVyrColor();
            s.color = displayOf(s.rgb);
            s.color.setAlphaF(a);
        });
}
void KGradientStop::setGain(float gain)
{
    if (m_gradient)
        m_gradient->editStop(m_id, [&](KGradient::Stop &s) { s.gain = gain; });
}
void KGradientStop::setAlpha(double alpha)
{
    if (m_gradient)
        m_gradient->editStop(m_id, [&](KGradient::Stop &s) { s.color.setAlphaF(unit(alpha)); });
}

KGradient::KGradient(int features, QObject *parent) : QObject(parent), m_features(features) {}

// QObject cannot be copied, so the base starts fresh, without parent or connections. Ids are kept,
// but the selection stays empty, because a handle names its gradient as well.
KGradient::KGradient(const KGradient &other)
    : QObject(), m_features(other.m_features), m_stops(other.m_stops), m_nextId(other.m_nextId)
{
}

KGradient &KGradient::operator=(const KGradient &other)
{
    if (this != &other) {
        m_features = other.m_features;
        m_stops = other.m_stops;
        // The larger counter keeps new ids clear of both the copied stops and the ids already
        // given out here.
        m_nextId = std::max(m_nextId, other.m_nextId);
        m_selected = KGradientStop();
    }
    return *this;
}

void KGradient::clearStops()
{
    m_stops.clear();
    m_selected = KGradientStop();
}

// The reference returned holds only until the vector next changes.
KGradient::Stop &KGradient::append(Stop stop)
{
    stop.id = m_nextId++;
    stop.location = unit(stop.location);
    m_stops.push_back(stop);
    emit gradientChanged();
    return m_stops.back();
}

int KGradient::addColorStop(double location, const QColor &color)
{
    Stop s;
    s.location = location;
    s.color = color;
    s.rgb = rgbOf(color);
    append(s);
    return int(m_stops.size()) - 1;
}

int KGradient::addAlphaStop(double location, double alpha)
{
    Stop s;
    s.location = location;
    s.color.setAlphaF(unit(alpha));
    s.alpha = true;
    append(s);
    return int(m_stops.size()) - 1;
}

KGradientStop KGradient::addColorStop(double location, const KColor &color, float gain)
{
    Stop s;
    s.location = location;
    s.rgb = color.getVyrColor();
    s.color = displayOf(s.rgb);
    s.gain = gain;
    return KGradientStop(this, append(s).id);
}

KGradientStop KGradient::addAlphaStopHandle(double location, double alpha)
{
    addAlphaStop(location, alpha);
    return KGradientStop(this, m_stops.back().id);
}

// The index counts colour and alpha stops together, as the add functions return it, and must be
// below the number of stops.
void KGradient::setSlopes(int index, double in, double out)
{
    m_stops[size_t(index)].slopeIn = in;
    m_stops[size_t(index)].slopeOut = out;
}

bool KGradient::removeStop(const KGradientStop &stop)
{
    if (stop.gradient() != this)
        return false;
    const auto it = std::find_if(m_stops.begin(), m_stops.end(), [&](const Stop &s) { return s.id == stop.id(); });
    if (it == m_stops.end())
        return false;
    m_stops.erase(it);
    // The selection is dropped before gradientChanged(), so listeners to that signal do not find a
    // removed stop selected.
    if (m_selected == stop)
        setSelected(KGradientStop());
    emit gradientChanged();
    return true;
}

int KGradient::colorStopCount() const
{
    int n = 0;
    for (const Stop &s : m_stops)
        n += s.alpha ? 0 : 1;
    return n;
}

KGradientStop KGradient::stopAt(int index) const
{
    if (index < 0 || index >= int(m_stops.size()))
        return KGradientStop();
    return KGradientStop(const_cast<KGradient *>(this), m_stops[size_t(index)].id);
}

// The pointer leads into the vector and holds only until stops are added or removed; a
// KGradientStop lasts longer.
const KGradient::Stop *KGradient::find(quint64 id) const
{
    for (const Stop &s : m_stops)
        if (s.id == id)
            return &s;
    return nullptr;
}

vyrColor KGradient::colorAt(double location) const
{
    const Stop *below = nullptr, *above = nullptr;
    for (const Stop &s : m_stops) {
        if (s.alpha)
            continue;
        // Among stops at one location the last added wins as the lower neighbour and the first
        // added as the upper one. Two such stops thus make a hard edge, with the later one's
        // colour on the edge itself.
        if (s.location <= location && (!below || s.location >= below->location))
            below = &s;
        if (s.location >= location && (!above || s.location < above->location))
            above = &s;
    }
    if (!below && !above)
        return vyrColor(0, 0, 0);
    if (!below)
        return above->rgb;
    if (!above || above->location <= below->location)
        return below->rgb;
    // With stops at 0.2 and 0.6, location 0.3 gives t = 0.25. The divisor is above zero, since
    // equal locations have returned already.
    const float t = float((location - below->location) / (above->location - below->location));
    const vyrColor &a = below->rgb, &b = above->rgb;
    return vyrColor(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}

void KGradient::setSelected(const KGradientStop &stop)
{
    // A stale handle, or one of another gradient, counts as no selection.
    const KGradientStop next = stop && stop.gradient() == this ? stop : KGradientStop();
    if (next == m_selected)
        return;
    m_selected = next;
    emit selectionChanged(m_selected);
}

// An id that is gone changes nothing and emits nothing.
void KGradient::editStop(quint64 id, const std::function<void(Stop &)> &edit)
{
    for (Stop &s : m_stops)
        if (s.id == id) {
            edit(s);
            emit gradientChanged();
            return;
        }
}

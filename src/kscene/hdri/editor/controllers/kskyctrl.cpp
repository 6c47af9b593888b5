/*
 * Edits a sun and sky brush through undo commands and turns a point on the canvas into a time of
 * day. The setters follow one pattern: guard, then push a state command built from local traits
 * that read and write the brush. The day's sun path is cached as samples in m_path and recomputed
 * on demand once m_pathStale is set. A change of date or location must set that flag before its
 * command is pushed, while a change of time leaves the path valid. moveSunTo() searches this path
 * for the hour nearest to a point, then changes either the time alone or, for a custom sun,
 * position and time together.
 */
#include "kscene/hdri/editor/controllers/kskyctrl.h"

#include <cmath>
#include <utility>

#include "kscene/hdri/editor/canvas/sunitems.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/panels/sunskywidget.h"
#include "kscene/hdri/element.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "vyrcore/kcolor.h"

namespace vyr {
namespace hdri {

namespace {

using FloatPair = std::pair<float, float>;

// Kept as one state so that undo restores day and hour together, whichever of the two was edited.
struct DateAndTime {
    Date date;
    float hours = 0;
};

// The flag is not a property of the brush; it only travels with the coordinates to tell the
// command whether it may merge.
struct Place {
    float latitude = 0, longitude = 0;
    bool mergeable = false;
};

// Where the sun stands and the time it was placed at: one step, so that
// undo puts both back.
struct SunAndTime {
    float azimuth = 0, inclination = 0, hours = 0;
};

// Plain difference without any wrapping: 23.99999 and 0 hours are far apart here.
bool within(float a, float b, float amount) { return std::fabs(a - b) < amount; }

// Brings a finite hour into the range from 0 up to but excluding 24: 25 becomes 1, and -1 becomes
// 23, because fmod keeps the sign and 24 is then added.
float wrapHours(float h)
{
    if (h < 0 || h >= 24) {
        h = std::fmod(h, 24.0f);
        if (h < 0)
            h += 24;
        // A tiny negative remainder rounds up to 24.
        if (h >= 24)
            h = 0;
    }
    return h;
}

struct SunDistance {
    float azimuth, inclination;
    // A tenth of the height difference and the whole bearing difference,
    // the latter the short way round.
    float operator()(const SunSample &s) const
    {
        // For a point at azimuth 170, inclination 30 and a sample at -170, 50, the bearings differ
        // by 20 across the seam, not 340, so the distance is 0.1 * 20 + 20 = 22.
        return 0.1f * std::fabs(inclination - s.inclination) + std::fabs(wrapAngle180(azimuth - s.azimuth));
    }
};

} // namespace

KSkyCtrl::KSkyCtrl(std::shared_ptr<BrushSky> brush, KMapCtrl *parent) : KBrushCtrl(brush, parent), m_brush(brush) {}

QGraphicsItem *KSkyCtrl::createItem() { return new SunSkyItem(this); }

void KSkyCtrl::setHighlight(KImageClickData &click)
{
    const QPointF point = highlightDirection(click);
    click.accepted = true;
    moveSunTo(point);
}

void KSkyCtrl::syncFromModel()
{
    // The date or location may have changed without setDate() or setLocation(), so the cached path
    // cannot be relied on here.
    m_pathStale = true;
    refreshPath();
}

QWidget *KSkyCtrl::createPropertiesWidget() { return new SunSkyWidget(this); }

QDate KSkyCtrl::date() const
{
    const Date d = m_brush ? m_brush->date() : Date();
    return QDate(d.year, d.month, d.day);
}

QPointF KSkyCtrl::sunPosition() const
{
    // Canvas y is the negated inclination, so a sun 30 degrees up lies at y = -30; moveSunTo()
    // reverses this.
    return m_brush ? QPointF(double(m_brush->sunAzimuth()), -double(m_brush->sunInclination())) : QPointF();
}

// Returns a reference to the cache, whose contents are replaced at a later refresh; copy it to
// keep it.
const std::vector<SunSample> &KSkyCtrl::sunPath()
{
    refreshPath();
    return m_path;
}

void KSkyCtrl::refreshPath()
{
    // Without a brush the flag stays set and the old samples remain.
    if (!m_pathStale || !m_brush)
        return;
    m_path = m_brush->sunPath(kPathSamples);
    m_pathStale = false;
}

void KSkyCtrl::setCustomSunPosition(bool custom)
{
    struct CustomSunPosition : MergingStateTraits<bool> {
        static KCommandId id() { return CmdCustomSunPosition; }
        static QString text() { return KUndoCommand::tr("Custom Sun Position"); }
        static bool get(const BrushSky &b) { return b.hasCustomSunPosition(); }
        static void set(const bool &v, BrushSky &b) { b.setCustomSunPosition(v); }
    };
    if (editable() && custom != m_brush->hasCustomSunPosition())
        push(newStateCommand<CustomSunPosition>(m_brush, custom));
}

void KSkyCtrl::setDate(const QDate &date)
{
    // An invalid QDate reports zero for year, month and day, which must not reach the brush.
    if (!editable() || !date.isValid())
        return;
    const Date d{date.year(), date.month(), date.day()};
    if (d == m_brush->date())
        return;
    // Before the command runs: what it refreshes already draws the new day.
    m_pathStale = true;
    setDateTime(d, m_brush->time());
}

void KSkyCtrl::setTime(float hours)
{
    if (!editable() || !allFinite(hours))
        return;
    // Wrapped before the comparison, so asking for 24 when the brush stands at 0 changes nothing.
    const float h = wrapHours(hours);
    // The tolerance of 1e-5 hours is about 0.04 seconds.
    if (within(h, m_brush->time(), 1e-5f))
        return;
    setDateTime(m_brush->date(), h);
}

// Makes no checks of its own: setDate() and setTime() have done them, and each passes the brush's
// current value for the half it does not change.
void KSkyCtrl::setDateTime(const Date &date, float hours)
{
    struct DateTime : MergingStateTraits<DateAndTime> {
        static KCommandId id() { return CmdSkyTime; }
        static QString text() { return KUndoCommand::tr("Sun & Sky Time"); }
        static DateAndTime get(const BrushSky &b) { return {b.date(), b.time()}; }
        static void set(const DateAndTime &v, BrushSky &b)
        {
            b.setDate(v.date);
            b.setTime(v.hours);
        }
    };
    push(newStateCommand<DateTime>(m_brush, DateAndTime{date, hours}));
}

void KSkyCtrl::setLocation(float latitude, float longitude, bool mergeable)
{
    struct Location : MergingStateTraits<Place> {
        static KCommandId id() { return CmdSkyLocation; }
        static QString text() { return KUndoCommand::tr("Sun & Sky Location"); }
        // The answer comes from the state's own flag, so the caller of setLocation() decides
        // whether merging is allowed.
        static bool absorbs(const Place &own) { return own.mergeable; }
        // The brush stores no such flag, so a state read back from it is never mergeable.
        static Place get(const BrushSky &b) { return {b.latitude(), b.longitude(), false}; }
        static void set(const Place &v, BrushSky &b) { b.setLocation(v.latitude, v.longitude); }
    };
    if (!editable() || !allFinite(latitude, longitude) ||
        (within(latitude, m_brush->latitude(), 1e-4f) && within(longitude, m_brush->longitude(), 1e-4f)))
        return;
    // Set before the push for the same reason as in setDate(): whatever the command refreshes must
    // already see the new path.
    m_pathStale = true;
    push(newStateCommand<Location>(m_brush, Place{latitude, longitude, mergeable}));
}

void KSkyCtrl::setSunPosition(float azimuth, float inclination)
{
    struct SunPosition : MergingStateTraits<FloatPair> {
        static KCommandId id() { return CmdSunPosition; }
        static QString text() { return KUndoCommand::tr("Sun Position"); }
        static FloatPair get(const BrushSky &b) { return {b.sunAzimuth(), b.sunInclination()}; }
        static void set(const FloatPair &v, BrushSky &b)
        {
            b.setSunAzimuth(v.first);
            b.setSunInclination(v.second);
        }
    };
    // Has no effect unless the brush has a custom sun position. The time is left alone here,
    // whereas moveSunTo() stores it along with the position.
    if (!editable() || !m_brush->hasCustomSunPosition() || !allFinite(azimuth, inclination) ||
        (within(azimuth, m_brush->sunAzimuth(), 1e-4f) && within(inclination, m_brush->sunInclination(), 1e-4f)))
        return;
    push(newStateCommand<SunPosition>(m_brush, FloatPair(azimuth, inclination)));
}

void KSkyCtrl::setSunAzimuth(float azimuth)
{
    // The brush is read for the other coordinate before setSunPosition() makes its checks, hence
    // the separate null test.
    if (m_brush)
        setSunPosition(azimuth, m_brush->sunInclination());
}

void KSkyCtrl::setSunInclination(float inclination)
{
    if (m_brush)
        setSunPosition(m_brush->sunAzimuth(), inclination);
}

void KSkyCtrl::setTurbidity(float turbidity)
{
    struct Turbidity : MergingStateTraits<float> {
        static KCommandId id() { return CmdSkyTurbidity; }
        static QString text() { return KUndoCommand::tr("Sun & Sky Turbidity"); }
        static float get(const BrushSky &b) { return b.turbidity(); }
        static void set(const float &v, BrushSky &b) { b.setTurbidity(v); }
    };
    if (editable() && allFinite(turbidity))
        push(newStateCommand<Turbidity>(m_brush, turbidity));
}

void KSkyCtrl::setSunSize(float size)
{
    struct SunSize : MergingStateTraits<float> {
        static KCommandId id() { return CmdSunSize; }
        static QString text() { return KUndoCommand::tr("Sun Size"); }
        static float get(const BrushSky &b) { return b.sunSizeMultiplier(); }
        static void set(const float &v, BrushSky &b) { b.setSunSizeMultiplier(v); }
    };
    if (editable() && allFinite(size))
        push(newStateCommand<SunSize>(m_brush, size));
}

void KSkyCtrl::setGroundColor(const KColor &color)
{
    struct GroundColor : MergingStateTraits<KColor> {
        static KCommandId id() { return CmdSkyGroundColor; }
        static QString text() { return KUndoCommand::tr("Sun & Sky Ground Color"); }
        static KColor get(const BrushSky &b) { return KColor(b.groundColor()); }
        static void set(const KColor &v, BrushSky &b) { b.setGroundColor(v.getVyrColor()); }
    };
    const vyrColor c = color.getVyrColor();
    // The test covers the red, green and blue components; one that is not finite drops the whole
    // colour.
    if (editable() && allFinite(c.r, c.g, c.b))
        push(newStateCommand<GroundColor>(m_brush, color));
}

// Finds the closest path sample, then the closer of its two neighbours, and interpolates the hour
// between them. The result is where the sun really stands afterwards, which can differ from the
// point asked for.
QPointF KSkyCtrl::moveSunTo(const QPointF &point)
{
    if (!editable())
        return sunPosition();
    const float az = float(point.x()), in = float(-point.y());
    // A stale path would give hours of another day or place.
    refreshPath();
    const int n = int(m_path.size());
    if (n == 0 || !allFinite(az, in))
        return sunPosition();
    const SunDistance distance{az, in};
    int best = 0;
    float dBest = distance(m_path[0]);
    for (int i = 1; i < n; ++i) {
        const float d = distance(m_path[size_t(i)]);
        if (d < dBest) {
            dBest = d;
            best = i;
        }
    }
    // The path is treated as a ring: the sample before the first is the last. Adding n keeps the
    // remainder from going negative when best is 0.
    const SunSample &prev = m_path[size_t((best + n - 1) % n)];
    const SunSample &next = m_path[size_t((best + 1) % n)];
    const float dPrev = distance(prev), dNext = distance(next);
    float dN, tN;
    if (dNext > dPrev) {
        dN = dPrev;
        // Across midnight the hour is shifted by a day to stay next to the best one. With the
        // first sample at 0 and the last at 23, the neighbour counts as -1, so a weight of 0.25
        // gives -0.25, later wrapped to 23.75.
        tN = best == 0 ? m_path.back().hour - 24 : prev.hour;
    } else {
        dN = dNext;
        // The same at the other end: after a last sample at 23, a first sample at 0 counts as 24.
        tN = best == n - 1 ? m_path.front().hour + 24 : next.hour;
    }
    const float tBest = m_path[size_t(best)].hour;
    // The closer sample pulls harder: distances 1 and 3 give a weight of 0.25, so hours 10 and 11
    // yield 10.25. The test avoids dividing zero by zero when both distances vanish.
    const float w = dBest + dN > 0 ? dBest / (dBest + dN) : 0.f;
    const float t = tBest + (tN - tBest) * w;

    // A computed sun can only follow its path, so just the time is set and the point's offset from
    // the path is lost.
    if (!m_brush->hasCustomSunPosition()) {
        setTime(t);
        return sunPosition();
    }
    // A hand-placed sun and the time it stands for are one step.
    struct SunPosition : MergingStateTraits<SunAndTime> {
        static KCommandId id() { return CmdSunPosition; }
        static QString text() { return KUndoCommand::tr("Sun Position"); }
        static SunAndTime get(const BrushSky &b) { return {b.sunAzimuth(), b.sunInclination(), b.time()}; }
        static void set(const SunAndTime &v, BrushSky &b)
        {
            b.setSunAzimuth(v.azimuth);
            b.setSunInclination(v.inclination);
            b.setTime(v.hours);
        }
    };
    const float h = wrapHours(t);
    // All three values must match to skip the push; the same position with a different hour is
    // still a change.
    if (!(within(az, m_brush->sunAzimuth(), 1e-4f) && within(in, m_brush->sunInclination(), 1e-4f) &&
          within(h, m_brush->time(), 1e-5f)))
        push(newStateCommand<SunPosition>(m_brush, SunAndTime{az, in, h}));
    return sunPosition();
}

} // namespace hdri
} // namespace vyr

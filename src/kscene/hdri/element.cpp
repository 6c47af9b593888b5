/*
 * Keeps the tree of lights drawn into a map: groups nest children, and pins are the leaves, filled
 * by a brush. Most setters wrap or clamp a value that has a range, return if it equals the stored
 * one, and otherwise store it and call changed, which hands the element to the map behind the weak
 * link. Inserting into a group sets the parent and then the map, and mapChanged carries the map
 * down to children and brushes. Drawing walks the same tree, skips what is disabled and gives the
 * painter the pins as shapes in radians.
 */
#include "kscene/hdri/element.h"

#include <algorithm>
#include <cmath>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/map.h"

namespace vyr {
namespace hdri {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

struct FalloffInfo {
    int32_t value;
    const char *name;
    int32_t radial;
    int32_t square;
};

// The last two columns give the value to use on a circle and on a rectangle; a value already of
// that family maps to itself. The two directions are not inverses: 32 goes to 19, but 19 goes back
// to 35.
constexpr FalloffInfo kFalloffs[] = {
    {16, "Radial Cosine", 16, 36},
    {17, "Radial Linear", 17, 33},
    {18, "Radial Quadratic", 18, 34},
    {19, "Radial Edge", 19, 35},
    {20, "Radial Gauss", 20, 37},
    {32, "Square Old (Deprecated)", 19, 32},
    {33, "Square Guass", 17, 33},
    {34, "Square Quadratic", 18, 34},
    {35, "Square Edge", 19, 35},
    {36, "Square Rect", 16, 36},
    {37, "Square Guass", 20, 37},
    {256, "Outline", 16, 32},
    {512, "None", 512, 512},
};

const FalloffInfo *falloffInfo(Falloff f)
{
    for (const FalloffInfo &info : kFalloffs)
        if (info.value == int32_t(f))
            return &info;
    return nullptr;
}

float clampTo(float v, float hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

} // namespace

// The families differ by one bit: 16 to 20 carry bit 16, 32 to 37 carry bit 32. None passes both
// tests, Outline (256) passes neither.
bool isRadialFalloff(Falloff f) { return f == Falloff::None || (int32_t(f) & 16) != 0; }
bool isSquareFalloff(Falloff f) { return f == Falloff::None || (int32_t(f) & 32) != 0; }
bool isOutlineFalloff(Falloff f) { return f == Falloff::Outline; }

// A value without a table row comes back unchanged, so the result is radial only for known input.
Falloff toRadialFalloff(Falloff f)
{
    const FalloffInfo *info = falloffInfo(f);
    return info ? Falloff(info->radial) : f;
}

Falloff toSquareFalloff(Falloff f)
{
    const FalloffInfo *info = falloffInfo(f);
    return info ? Falloff(info->square) : f;
}

// The table decides here, not the family bit: 21 carries bit 16 but has no row, so it becomes 16.
Falloff normalizeFalloff(int32_t value)
{
    return falloffInfo(Falloff(value)) ? Falloff(value) : Falloff::RadialCosine;
}

std::ostream &operator<<(std::ostream &s, Falloff f)
{
    const FalloffInfo *info = falloffInfo(f);
    return s << (info ? info->name : "Unknown");
}

std::ostream &operator<<(std::ostream &s, PinShape shape)
{
    switch (shape) {
    case PinShape::Rectangle: return s << "Rectangle";
    case PinShape::Circle: return s << "Circle";
    }
    return s << "Unknown";
}

// fmod keeps the sign of its input, hence the two branches: 190 gives fmod(370, 360) = 10 and then
// -170, while -190 gives -10 and then 170. Exactly 180 becomes -180.
float wrapAngle180(float degrees)
{
    const float w = std::fmod(degrees + 180.0f, 360.0f);
    return w < 0 ? w + 180.0f : w - 180.0f;
}

float wrapAngle360(float degrees)
{
    float r = std::fmod(degrees, 360.0f);
    if (r < 0)
        r += 360.0f;
    // A tiny negative value wraps to exactly 360 in single precision; adding
    // +0 turns the -0 of fmod(-720, 360) into 0.
    return r >= 360.0f ? 0.0f : r + 0.0f;
}

float clampInclination(float degrees) { return degrees < -90 ? -90 : (degrees > 90 ? 90 : degrees); }

// ---------------------------------------------------------------- Element

Element::~Element() = default;

bool Element::isLockedRecursive() const
{
    if (m_locked)
        return true;
    const MapPtr m = map();
    return m && m->isLocked();
}

// Overrides call this first, because only equal kinds make their static_cast of the other element
// valid.
bool Element::equals(const Element &other) const
{
    return m_enabled == other.m_enabled && m_locked == other.m_locked && kind() == other.kind();
}

void Element::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    changed();
}

void Element::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    changed();
}

// Once the old map has expired, a new one can take its place. Setting the same map again still
// runs mapChanged, so a group passes it to its children once more.
void Element::setMap(const MapPtr &map)
{
    if (!map)
        return;
    const MapPtr current = m_map.lock();
    if (current && current != map)
        return;
    m_map = map;
    mapChanged();
}

// The locked pointer keeps the map alive during the call. New elements have no map yet, so create
// and clone can fill them without a report.
void Element::changed()
{
    if (const MapPtr m = map())
        m->notifyElementChanged(*this);
}

void Element::markInteractiveChange()
{
    if (const MapPtr m = map())
        m->setInteractive(true);
}

// The casts rely on kind() alone. A kind without a case here yields null, and Group::clone then
// leaves that child out of the copy.
ElementPtr Element::clone(const Element &element)
{
    switch (element.kind()) {
    case 0: return static_cast<const Group &>(element).clone();
    case 1: return static_cast<const Pin &>(element).clone();
    case KindColor:
    case KindGradient:
    case KindSky:
    case KindImage:
    case KindCopy: return static_cast<const Brush &>(element).clone();
    default: return nullptr;
    }
}

// ------------------------------------------------------------ DrawElement

bool DrawElement::isLockedRecursive() const
{
    if (Element::isLockedRecursive())
        return true;
    // The parent runs this same check, so a lock on a group further up is found too.
    const GroupPtr p = parent();
    return p && p->isLockedRecursive();
}

bool DrawElement::equals(const Element &other) const
{
    return Element::equals(other) && m_name == static_cast<const DrawElement &>(other).m_name;
}

void DrawElement::setName(const std::string &name)
{
    if (name == m_name)
        return;
    m_name = name;
    changed();
}

int DrawElement::indexInParent() const
{
    const GroupPtr p = parent();
    return p ? p->indexOf(this) : -1;
}

// The element must already be owned by a shared pointer, or shared_from_this throws bad_weak_ptr.
void DrawElement::appendTo(Group &group)
{
    group.append(std::static_pointer_cast<DrawElement>(shared_from_this()));
}

bool DrawElement::removeFromParent()
{
    const GroupPtr p = parent();
    return p && p->remove(std::static_pointer_cast<DrawElement>(shared_from_this()));
}

// ------------------------------------------------------------------ Group

GroupPtr Group::create() { return GroupPtr(new Group()); }

bool Group::equals(const Element &other) const
{
    if (!DrawElement::equals(other))
        return false;
    const Group &o = static_cast<const Group &>(other);
    // The loop below tests only the end of this group's list, so unequal sizes have to be ruled
    // out first. Children are then compared in order; the same ones in another order are not
    // equal.
    if (o.m_children.size() != m_children.size())
        return false;
    auto a = m_children.begin();
    auto b = o.m_children.begin();
    for (; a != m_children.end(); ++a, ++b)
        if (!(*a)->equals(**b))
            return false;
    return true;
}

void Group::mapChanged()
{
    const MapPtr m = map();
    for (const DrawElementPtr &c : m_children)
        c->setMap(m);
}

bool Group::draw(IPainter &painter) const
{
    if (!isEnabled())
        return true;
    bool ok = true;
    // The draw call stands left of the &&, so the remaining children are still drawn after one has
    // failed.
    for (const DrawElementPtr &c : m_children)
        ok = c->draw(painter) && ok;
    return ok;
}

DrawElementPtr Group::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return *std::next(m_children.begin(), index);
}

int Group::indexOf(const DrawElement *element) const
{
    int i = 0;
    for (const DrawElementPtr &c : m_children) {
        if (c.get() == element)
            return i;
        ++i;
    }
    return -1;
}

void Group::append(const DrawElementPtr &element) { insertAt(m_children.end(), element); }

void Group::insert(int index, const DrawElementPtr &element)
{
    // With three children, index 99 becomes 3 and appends, and -5 becomes 0 and puts the element
    // first.
    index = std::clamp(index, 0, childCount());
    insertAt(std::next(m_children.begin(), index), element);
}

// An element that is already a child of this group stays where it is, so neither append nor insert
// reorders children; it has to be removed first.
void Group::insertAt(Children::iterator position, const DrawElementPtr &element)
{
    if (!element)
        return;
    const GroupPtr self = std::static_pointer_cast<Group>(shared_from_this());
    const GroupPtr old = element->parent();
    if (old == self)
        return;
    // An element is in one group at a time. The erase touches another group's list, so position
    // stays valid.
    if (old) {
        auto it = std::find(old->m_children.begin(), old->m_children.end(), element);
        if (it != old->m_children.end())
            old->m_children.erase(it);
    }
    m_children.insert(position, element);
    // Parent and map are set before the map is told, so the notified side finds the element in
    // place. Without a map, setMap ignores the null and nothing is reported.
    element->setParent(self);
    const MapPtr m = map();
    element->setMap(m);
    if (m) {
        m->notifyElementAdded(*element);
        m->notifyElementChanged(*this);
    }
}

bool Group::remove(const DrawElementPtr &element)
{
    if (!element || element->parent().get() != this)
        return false;
    // Looked up before the erase, since the map is told the index the element had.
    const int index = indexOf(element.get());
    element->setParent(nullptr);
    auto it = std::find(m_children.begin(), m_children.end(), element);
    if (it != m_children.end())
        m_children.erase(it);
    if (const MapPtr m = map()) {
        m->notifyElementRemoved(*this, index, *element);
        m->notifyElementChanged(*this);
    }
    return true;
}

GroupPtr Group::clone() const
{
    GroupPtr g = create();
    g->copyDrawElementFields(*this);
    for (const DrawElementPtr &c : m_children)
        if (ElementPtr copy = Element::clone(*c))
            g->append(std::static_pointer_cast<DrawElement>(copy));
    return g;
}

// -------------------------------------------------------------------- Pin

PinPtr Pin::create(const BrushPtr &brush, PinShape shape)
{
    PinPtr p(new Pin());
    p->setName("Pin");
    p->m_shape = shape;
    // The starting falloff must belong to the shape's family, the same rule setFalloffType
    // enforces.
    p->m_falloffType = shape == PinShape::Circle ? Falloff::RadialCosine : Falloff::SquareOld;
    // Stored directly, not through setBrush, so null is accepted here. The brush gets its map
    // later, in mapChanged.
    p->m_brush = brush;
    return p;
}

PinPtr Pin::createDefault(PinShape shape) { return create(BrushColor::createBlack(), shape); }

bool Pin::equals(const Element &other) const
{
    if (!DrawElement::equals(other))
        return false;
    const Pin &o = static_cast<const Pin &>(other);
    if (bool(m_brush) != bool(o.m_brush) || (m_brush && !m_brush->equals(*o.m_brush)))
        return false;
    if (m_azimuth != o.m_azimuth || m_inclination != o.m_inclination || m_shape != o.m_shape ||
        m_rotation != o.m_rotation || m_falloffType != o.m_falloffType || m_falloff != o.m_falloff ||
        m_half != o.m_half)
        return false;
    // Only the sizes the shape uses count: two circles of equal radius match even if their stored
    // widths differ.
    switch (m_shape) {
    case PinShape::Circle: return m_radius == o.m_radius;
    case PinShape::Rectangle:
        return m_width == o.m_width && m_height == o.m_height && m_cornerRadius == o.m_cornerRadius;
    }
    return false;
}

void Pin::mapChanged()
{
    if (m_brush)
        m_brush->setMap(map());
}

bool Pin::draw(IPainter &painter) const
{
    if (!isEnabled())
        return true;
    if (m_shape == PinShape::Circle)
        return painter.addCircle(circleShape(), m_brush.get());
    return painter.addRectangle(rectangleShape(), m_brush.get());
}

// Both angles change in one step with one report. Wrapping comes before the comparison, so azimuth
// 370 on a pin at 10 is no change.
void Pin::setPosition(float azimuth, float inclination)
{
    const float a = wrapAngle180(azimuth);
    const float i = clampInclination(inclination);
    if (a == m_azimuth && i == m_inclination)
        return;
    m_azimuth = a;
    m_inclination = i;
    changed();
}

void Pin::setRadius(float radius)
{
    const float r = clampTo(radius, 180);
    if (r == m_radius)
        return;
    m_radius = r;
    changed();
}

void Pin::setSize(float width, float height)
{
    const float w = clampTo(width, 90), h = clampTo(height, 90);
    if (w == m_width && h == m_height)
        return;
    m_width = w;
    m_height = h;
    changed();
}

void Pin::setCornerRadius(float fraction)
{
    const float c = clampTo(fraction, 1);
    if (c == m_cornerRadius)
        return;
    m_cornerRadius = c;
    changed();
}

void Pin::setRotation(float degrees)
{
    const float r = wrapAngle180(degrees);
    if (r == m_rotation)
        return;
    m_rotation = r;
    changed();
}

// A negative value is ignored, not clamped to 0 as the sizes are, and there is no upper limit.
void Pin::setFalloff(float falloff)
{
    if (falloff < 0 || falloff == m_falloff)
        return;
    m_falloff = falloff;
    changed();
}

void Pin::setHalf(bool half)
{
    if (half == m_half)
        return;
    m_half = half;
    changed();
}

void Pin::setShape(PinShape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    // Keeps the type in the family of the new shape: RadialLinear (17) becomes SquareGauss (33) on
    // a rectangle.
    m_falloffType = shape == PinShape::Circle ? toRadialFalloff(m_falloffType) : toSquareFalloff(m_falloffType);
    changed();
}

bool Pin::setFalloffType(Falloff falloff)
{
    // Outline is in neither family, so it is refused for both shapes. An accepted type is reported
    // even if it is the current one.
    const bool ok = (m_shape == PinShape::Circle && isRadialFalloff(falloff)) ||
                    (m_shape == PinShape::Rectangle && isSquareFalloff(falloff));
    if (!ok)
        return false;
    m_falloffType = falloff;
    changed();
    return true;
}

void Pin::setBrush(const BrushPtr &brush)
{
    if (!brush)
        return;
    m_brush = brush;
    m_brush->setMap(map());
    changed();
}

// Fields are written directly, so nothing is clamped again. If this pin has no brush, the copy
// keeps the black one from createDefault.
PinPtr Pin::clone() const
{
    PinPtr p = createDefault(m_shape);
    p->copyDrawElementFields(*this);
    if (m_brush)
        p->m_brush = m_brush->clone();
    p->m_radius = m_radius;
    p->m_width = m_width;
    p->m_height = m_height;
    p->m_cornerRadius = m_cornerRadius;
    p->m_rotation = m_rotation;
    p->m_falloffType = m_falloffType;
    p->m_falloff = m_falloff;
    p->m_half = m_half;
    p->m_azimuth = m_azimuth;
    p->m_inclination = m_inclination;
    return p;
}

PinCircle Pin::circleShape() const
{
    PinCircle c;
    c.azimuth = m_azimuth * kDegToRad;
    c.inclination = m_inclination * kDegToRad;
    c.radius = m_radius * kDegToRad;
    c.rotation = m_rotation * kDegToRad;
    c.half = m_half;
    c.falloffType = int32_t(m_falloffType);
    c.falloff = m_falloff;
    return c;
}

PinRectangle Pin::rectangleShape() const
{
    PinRectangle r;
    r.azimuth = m_azimuth * kDegToRad;
    r.inclination = m_inclination * kDegToRad;
    r.width = m_width * kDegToRad;
    r.height = m_height * kDegToRad;
    r.rotation = m_rotation * kDegToRad;
    r.half = m_half;
    // The stored corner radius is a fraction of the shorter side: 60 by 30 degrees at 0.5 gives 15
    // degrees, about 0.262 radians.
    r.cornerRadius = std::min(r.width, r.height) * m_cornerRadius;
    r.falloffType = int32_t(m_falloffType);
    r.falloff = m_falloff;
    return r;
}

} // namespace hdri
} // namespace vyr

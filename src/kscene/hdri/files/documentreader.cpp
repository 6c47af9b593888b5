/*
 * Builds an environment, or a single map or element, from a parsed bop tree. Reading walks down
 * from the environment to its map, then through nested groups to pins and their brushes, and each
 * level hands finished objects up to its caller. A part that cannot be read comes back as null,
 * and the caller then leaves it out or keeps what it already had. Messages gather in one error
 * text shared by all levels, while the fatal flag is set only for data that does not parse or
 * whose root is not an environment.
 */
#include "kscene/hdri/files/documentreader.h"

#include <algorithm>
#include <vector>

#include "kscene/bop/boptags.h"
#include "kscene/bop/boptreebuild.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"

namespace vyr {
namespace hdri {

namespace {

// A key counts only with exactly the expected type, not as an array.
template <class T>
bool get(const bop::Object &o, const char *key, T &out)
{
    // The output is written only on success. Callers rely on this: they preset a default and may
    // ignore the result, or reuse one scratch variable for several keys.
    const bop::Variant *v = o.find(key);
    if (!v || v->isArray || v->valueType != bop::valueTypeOf<T>)
        return false;
    const auto &value = static_cast<const bop::VariantValue<T> *>(v)->value();
    // A stored flag counts as true for any non-zero value, so 2 reads as true.
    if constexpr (std::is_same_v<T, bool>)
        out = value != 0;
    else
        out = value;
    return true;
}

// As with get, the output keeps its earlier value when the key is missing or is not a single
// string.
bool getString(const bop::Object &o, const char *key, std::string &out)
{
    const bop::Variant *v = o.find(key);
    if (!v || v->isArray || v->valueType != bop::StringType)
        return false;
    out = static_cast<const bop::VariantString *>(v)->value();
    return true;
}

// The counterpart of get for arrays: a single value under the key gives null. The result points
// into the parsed tree, so it must not be used after the tree is gone.
template <class T>
const std::vector<bop::Storage<T>> *getArray(const bop::Object &o, const char *key)
{
    const bop::Variant *v = o.find(key);
    if (!v || !v->isArray || v->valueType != bop::valueTypeOf<T>)
        return nullptr;
    return &static_cast<const bop::VariantArray<T> *>(v)->elements();
}

const bop::Object *objectAt(const bop::Object &o, const char *key)
{
    const bop::Variant *v = o.find(key);
    return v ? v->asObject() : nullptr;
}

} // namespace

// The fatal flag starts afresh with each call but the error text does not, so the result speaks
// for one document alone only when the reader is new.
bool DocumentReader::read(Environment &environment, std::istream &in)
{
    m_fatal = false;
    std::unique_ptr<bop::Object> root = bop::parse(in);
    if (!root) {
        m_errors << "Failed parsing binary data";
        m_fatal = true;
        return false;
    }
    // This fails only on a wrong root object. A notice from deeper down, such as a pin without a
    // brush, makes the result false but leaves the fatal flag clear, so the caller can still keep
    // the environment.
    if (!readEnvironment(environment, *root))
        m_fatal = true;
    return !hasErrors();
}

bool DocumentReader::readEnvironment(Environment &e, const bop::Object &o)
{
    if (!o.is(bop::KindEnvironment, "env")) {
        m_errors << "Invalid environment object";
        return false;
    }
    // Reset first, so that a document without the key does not inherit the answer of one read
    // earlier.
    m_active = false;
    bool flag = false;
    float f = 0;
    vyrColor c;
    std::string s;
    if (get(o, "active", flag))
        m_active = flag;
    // Unlike most settings below, name and lock are set even when their keys are missing. The
    // others leave the environment's present value alone, so defaults come from the object passed
    // in.
    e.setName(getString(o, "name", s) ? s : std::string("Environment"));
    bool locked = false;
    if (!get(o, "lock", locked))
        locked = false;
    e.setLocked(locked);
    if (get(o, "map.gamma", f))
        e.setMapGamma(f);
    if (get(o, "map.gain", f))
        e.setMapGain(f);
    if (getString(o, "map.name", s))
        e.setMapName(s);
    // Old keys hold scene units: at 100 units per metre a stored 250 becomes 2.5 metres. A scale
    // of zero, which is the initial value, or below leaves the number unchanged and avoids
    // dividing by zero.
    const auto oldSize = [this](float v) { return m_unitScale > 0 ? v / m_unitScale : v; };
    // The key in metres wins; the old one is looked at only when the first is missing or has
    // another type. The ground size below follows the same order.
    if (get(o, "map.size_meters", f))
        e.setMapSizeMeters(f);
    else if (get(o, "map.size", f))
        e.setMapSizeMeters(oldSize(f));
    if (get(o, "map.height", f))
        e.setMapHeight(f);
    if (get(o, "map.rotation", f))
        e.setMapRotation(f);
    if (get(o, "ground.shadows", flag))
        e.setGroundShadows(flag);
    if (get(o, "ground.reflection", flag))
        e.setGroundReflection(flag);
    if (get(o, "ground.flatten", flag))
        e.setGroundFlatten(flag);
    if (get(o, "ground.occlusionShadows", flag))
        e.setGroundOcclusionShadows(flag);
    if (get(o, "ground.size_meters", f))
        e.setGroundSizeMeters(f);
    else if (get(o, "ground.size", f))
        e.setGroundSizeMeters(oldSize(f));
    if (get(o, "ground.shadowColor", c))
        e.setGroundShadowColor(c);
    int32_t type = 0;
    // The range is checked before the cast, so a stored 3 keeps the current type instead of
    // producing a value outside the enum.
    if (get(o, "background.type", type) && type >= 0 && type <= 2)
        e.setBackgroundType(BackgroundType(type));
    if (get(o, "background.color", c))
        e.setBackgroundColor(c);
    if (getString(o, "backplate.name", s))
        e.setBackplateName(s);
    if (get(o, "backplate.adjust", flag))
        e.setBackplateAdjust(flag);
    // The map does not read a lock of its own here, so it takes the environment's. If the map
    // cannot be read, the environment keeps the one it had.
    if (const bop::Object *m = objectAt(o, "map")) {
        if (MapPtr map = readMap(*m)) {
            map->setLocked(locked);
            e.setMap(map);
        }
    }
    // Must stay after the setters: they set change bits, and a newly loaded environment should not
    // look edited.
    e.clearChanges();
    return true;
}

// For a map stored as a document of its own. Data that does not parse leaves a message; a root
// object that is not a map gives null without one.
MapPtr DocumentReader::readMap(std::istream &in)
{
    std::unique_ptr<bop::Object> root = bop::parse(in);
    if (!root) {
        m_errors << "Failed parsing binary data";
        return nullptr;
    }
    return readMap(*root);
}

MapPtr DocumentReader::readMap(const bop::Object &o)
{
    if (!o.is(bop::KindEnvironment, "map"))
        return nullptr;
    MapPtr map = Map::create(m_owner);
    // Each side falls back by itself: a document with only a width of 1024 gives 1024 by 256.
    int32_t width = 512, height = 256;
    get(o, "width", width);
    get(o, "height", height);
    map->setSize(width, height);
    if (const bop::Object *b = objectAt(o, "background"))
        if (BrushPtr brush = readBrush(*b))
            map->setBackground(brush);
    // A missing root is reported, yet the map is still returned with its size and background. A
    // root that is not a group is passed over without a message.
    const bop::Object *r = objectAt(o, "root");
    if (!r)
        m_errors << "No pin root in document\n";
    else if (r->is(bop::KindHdriElement, "group"))
        if (GroupPtr root = readGroup(*r))
            map->setRoot(root);
    // Comes after the map has been filled, so that loading does not count as a modification.
    map->clearModified();
    return map;
}

ElementPtr DocumentReader::readElement(const bop::Object &o)
{
    if (o.hasKind(bop::KindHdriBrush))
        return readBrush(o);
    if (o.hasKind(bop::KindHdriElement))
        return readDrawElement(o);
    m_errors << "Unknown element type";
    bop::kindName(m_errors, o.kind());
    m_errors << ", " << o.typeName() << '\n';
    return nullptr;
}

// Recurses through readDrawElement for nested groups. A group whose own data is incomplete is
// dropped together with everything inside it.
GroupPtr DocumentReader::readGroup(const bop::Object &o)
{
    GroupPtr group = Group::create();
    if (!readElementData(*group, o))
        return nullptr;
    if (const bop::List *items = o.findList("items")) {
        // Children are appended in stored order. An empty, unknown or unreadable item is skipped
        // and its siblings are still read.
        for (const bop::VariantPtr &item : *items) {
            const bop::Object *child = item ? item->asObject() : nullptr;
            if (!child)
                continue;
            if (DrawElementPtr element = readDrawElement(*child))
                group->append(element);
        }
    }
    return group;
}

DrawElementPtr DocumentReader::readDrawElement(const bop::Object &o)
{
    if (o.is(bop::KindHdriElement, "group"))
        return readGroup(o);
    if (o.is(bop::KindHdriElement, "pin"))
        return readPin(o);
    return nullptr;
}

// Name, enabled and lock are all required. Those present are applied before the check, but both
// callers discard the element when this returns false.
bool DocumentReader::readElementData(DrawElement &element, const bop::Object &o)
{
    std::string name;
    bool enabled = true, locked = false;
    const bool hasName = getString(o, "name", name);
    const bool hasEnabled = get(o, "enabled", enabled);
    const bool hasLock = get(o, "lock", locked);
    if (hasName)
        element.setName(name);
    if (hasEnabled)
        element.setEnabled(enabled);
    element.setLocked(hasLock && locked);
    if (!hasName || !hasEnabled || !hasLock) {
        m_errors << "Error reading element data\n";
        return false;
    }
    return true;
}

PinPtr DocumentReader::readPin(const bop::Object &o)
{
    PinPtr pin = Pin::createDefault(PinShape::Circle);
    if (!readElementData(*pin, o))
        return nullptr;
    // Stored 1 means a circle, as does a missing key; any other number gives a rectangle.
    int32_t shape = 1;
    get(o, "shape", shape);
    pin->setShape(shape == 1 ? PinShape::Circle : PinShape::Rectangle);
    float a = 0, b = 0;
    // Paired values are applied only when both keys are present, so a lone azimuth leaves the
    // default position untouched.
    if (get(o, "az", a) && get(o, "in", b))
        pin->setPosition(a, b);
    if (get(o, "radius", a))
        pin->setRadius(a);
    if (get(o, "width", a) && get(o, "height", b))
        pin->setSize(a, b);
    if (get(o, "falloff", a))
        pin->setFalloff(a);
    int32_t falloff = 0;
    if (get(o, "falloffType", falloff))
        pin->setFalloffType(normalizeFalloff(falloff));
    if (get(o, "cornerRadius", a))
        pin->setCornerRadius(a);
    bool half = false;
    if (get(o, "half", half))
        pin->setHalf(half);
    if (get(o, "rotation", a))
        pin->setRotation(a);
    // The pin starts with a default brush, which stays in place when the key is missing or the
    // stored brush cannot be read.
    if (const bop::Object *b2 = objectAt(o, "brush")) {
        if (BrushPtr brush = readBrush(*b2))
            pin->setBrush(brush);
    } else {
        m_errors << "No brush found for pin '" << pin->name() << "', using default\n";
    }
    return pin;
}

BrushPtr DocumentReader::readBrush(const bop::Object &o)
{
    if (!o.hasKind(bop::KindHdriBrush))
        return nullptr;
    const std::string name = o.typeName();
    BrushPtr brush;
    if (name == "color")
        brush = readColorBrush(o);
    else if (name == "image")
        brush = readImageBrush(o);
    else if (name == "sky")
        brush = readSkyBrush(o);
    else if (name == "gradient")
        brush = readGradientBrush(o);
    else if (name == "copy")
        brush = readCopyBrush(o);
    // Null here comes from a type name not listed above or from an image brush without a file
    // name.
    if (!brush) {
        m_errors << "Unknown brush " << name << '\n';
        return nullptr;
    }
    // Runs after the type's own reader, since these settings are stored the same way for all brush
    // types.
    readBrushCommon(*brush, o);
    return brush;
}

void DocumentReader::readBrushCommon(Brush &brush, const bop::Object &o)
{
    if (const bop::Object *m = objectAt(o, "modifiers"))
        readColorModifier(brush, *m);
    int32_t mode = 0;
    // Modes 0 to 3 are accepted; a stored 4 keeps the brush's own mode.
    if (get(o, "mode", mode) && mode >= 0 && mode <= 3)
        brush.setBlendMode(BlendMode(mode));
    float a = 0, b = 0;
    if (get(o, "blur", a))
        brush.setBlur(a);
    if (get(o, "tilt.az", a) && get(o, "tilt.in", b))
        brush.setTilt(a, b);
    bool locked = false;
    if (get(o, "lock", locked))
        brush.setLocked(locked);
    int32_t width = 0, height = 0;
    if (get(o, "width", width) && get(o, "height", height))
        brush.setSize(width, height);
}

bool DocumentReader::readColorModifier(Brush &brush, const bop::Object &o)
{
    if (!o.is(bop::KindCustom, "color.modifier"))
        return false;
    // Filled as a local copy and applied only when all five values were read, so a partial
    // modifier never reaches the brush.
    ColorModifier m;
    if (!get(o, "gain", m.gain) || !get(o, "gamma", m.storedGamma) || !get(o, "hue", m.hue) ||
        !get(o, "saturation", m.saturation) || !get(o, "colorize", m.colorize)) {
        m_errors << "Error reading color modifier\n";
        return false;
    }
    brush.setColorModifier(m);
    return true;
}

BrushPtr DocumentReader::readColorBrush(const bop::Object &o)
{
    auto brush = BrushColor::createBlack();
    vyrColor c;
    if (get(o, "color", c))
        brush->setColor(c);
    return brush;
}

BrushPtr DocumentReader::readImageBrush(const bop::Object &o)
{
    std::string file;
    // The file name is the one value a brush cannot do without; the other brush readers fall back
    // to the defaults of a new brush.
    if (!getString(o, "filename", file)) {
        m_errors << "Image brush missing filename\n";
        return nullptr;
    }
    return BrushImage::create(file);
}

BrushPtr DocumentReader::readCopyBrush(const bop::Object &o)
{
    auto brush = BrushCopy::create();
    float a = 0, b = 0;
    if (get(o, "source.az", a) && get(o, "source.in", b))
        brush->setSource(a, b);
    return brush;
}

BrushPtr DocumentReader::readSkyBrush(const bop::Object &o)
{
    auto brush = BrushSky::create();
    float a = 0, b = 0;
    if (get(o, "latitude", a) && get(o, "longitude", b))
        brush->setLocation(a, b);
    if (get(o, "time", a))
        brush->setTime(a);
    if (get(o, "turbidity", a))
        brush->setTurbidity(a);
    Date d;
    // The date is set only when year, month and day are all present, so stored parts are never
    // mixed with default ones.
    if (get(o, "year", d.year) && get(o, "month", d.month) && get(o, "day", d.day))
        brush->setDate(d);
    vyrColor c;
    if (get(o, "groundColor", c))
        brush->setGroundColor(c);
    if (get(o, "sunSizeMultiplier", a))
        brush->setSunSizeMultiplier(a);
    bool custom = false;
    get(o, "customSunPosition", custom);
    brush->setCustomSunPosition(custom);
    // A custom sun position needs both angles. With the flag stored as true but only the azimuth
    // present, the flag is turned off again.
    if (get(o, "sun.az", a) && get(o, "sun.in", b)) {
        brush->setSunAzimuth(a);
        brush->setSunInclination(b);
    } else {
        brush->setCustomSunPosition(false);
    }
    return brush;
}

BrushPtr DocumentReader::readGradientBrush(const bop::Object &o)
{
    auto brush = BrushGradient::create();
    float angle = 0;
    if (get(o, "angle", angle))
        brush->setAngle(angle);
    std::vector<ColorStop> colors;
    std::vector<AlphaStop> alphas;
    const bop::Object *c = objectAt(o, "color");
    if (c && c->is(bop::KindCustom, "stop")) {
        const auto *x = getArray<float>(*c, "x"), *in = getArray<float>(*c, "in"),
                   *out = getArray<float>(*c, "out"), *gain = getArray<float>(*c, "gain");
        const auto *rgb = getArray<vyrColor>(*c, "color");
        // Stops are stored as parallel arrays, one per property. If one is missing, the brush is
        // returned at once with its angle and default stops, and the alpha stops are not read.
        if (!x || !in || !out || !gain || !rgb) {
            m_errors << "Incorrect color stop format for gradient\n";
            return brush;
        }
        // The shortest array decides the count, which keeps every index valid: lengths 3, 3, 3, 3
        // and 2 give two stops.
        const size_t n = std::min({x->size(), in->size(), out->size(), gain->size(), rgb->size()});
        for (size_t i = 0; i < n; ++i) {
            ColorStop s;
            s.x = (*x)[i];
            s.in = (*in)[i];
            s.out = (*out)[i];
            s.gain = (*gain)[i];
            s.r = (*rgb)[i].r;
            s.g = (*rgb)[i].g;
            s.b = (*rgb)[i].b;
            colors.push_back(s);
        }
    }
    const bop::Object *a = objectAt(o, "alpha");
    if (a && a->is(bop::KindCustom, "stop")) {
        const auto *x = getArray<float>(*a, "x"), *in = getArray<float>(*a, "in"),
                   *out = getArray<float>(*a, "out"), *alpha = getArray<float>(*a, "alpha");
        // Returning here also drops the colour stops gathered above, because they reach the brush
        // only through the final call.
        if (!x || !in || !out || !alpha) {
            m_errors << "Incorrect color stop format for gradient\n";
            return brush;
        }
        const size_t n = std::min({x->size(), in->size(), out->size(), alpha->size()});
        for (size_t i = 0; i < n; ++i) {
            AlphaStop s;
            s.x = (*x)[i];
            s.in = (*in)[i];
            s.out = (*out)[i];
            s.alpha = (*alpha)[i];
            alphas.push_back(s);
        }
    }
    // Both lists are handed over together; a missing colour or alpha object passes an empty list.
    brush->setStops(colors, alphas);
    return brush;
}

} // namespace hdri
} // namespace vyr

/*
 * Turns an environment, or a map alone, into a byte stream by walking it depth first: settings,
 * background brush, then the groups with their pins and brushes. Objects are opened with
 * writeObjectBegin and closed with endObject, and their fields go straight to the stream, so
 * nothing can be taken back once written. The dispatchers choose a concrete writer from kind() and
 * turn an unsupported kind into a message in m_errors. That text and the stream's state decide
 * what write() returns, and the text builds up over the writer's lifetime.
 */
#include "kscene/hdri/files/documentwriter.h"

#include <vector>

#include "kscene/bop/boptags.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"

namespace vyr {
namespace hdri {

namespace {

// Puts out a bare key, its length and then its bytes without a terminator: "map" gives length 3
// and three characters. The caller must write exactly one value next, or the reader would take the
// following key for the value.
void writeKey(bop::Writer &w, const char *key)
{
    const std::string k(key);
    bop::writeLength(w, k.size());
    w.stream().write(k.data(), std::streamsize(k.size()));
}

void endObject(bop::Writer &w) { w.stream().put('}'); }

// A value without a key: the tag 'B' and one byte, 1 or 0. It serves as the placeholder after
// writeKey when there is no brush to write.
void writeBoolValue(bop::Writer &w, bool value)
{
    w.stream().put('B');
    w.stream().put(value ? 1 : 0);
}

} // namespace

// The result of writeEnvironment is not needed because failures below it leave messages. Messages
// from an earlier call still count, so a writer used again after an error goes on returning false.
bool DocumentWriter::write(const Environment &environment, std::ostream &out)
{
    bop::Writer w(out);
    writeEnvironment(w, environment);
    return !hasErrors() && bool(out);
}

bool DocumentWriter::writeMap(const Map &map, std::ostream &out)
{
    bop::Writer w(out);
    return writeMap(w, map) && !hasErrors() && bool(out);
}

bool DocumentWriter::writeEnvironment(bop::Writer &w, const Environment &e)
{
    bop::writeObjectBegin(w, bop::KindEnvironment, "env");
    // The key is left out when inactive instead of being written as false. m_active is not reset
    // here, so it holds for every later environment until setActive is called again.
    if (m_active)
        bop::writeBoolField(w, "active", true);
    bop::writeStringField(w, "name", e.name());
    bop::writeBoolField(w, "lock", e.isLocked());
    bop::writeStringField(w, "map.name", e.mapName());
    bop::writeFloatField(w, "map.gain", e.mapGain());
    bop::writeFloatField(w, "map.gamma", e.mapGamma());
    bop::writeFloatField(w, "map.size_meters", e.mapSizeMeters());
    bop::writeFloatField(w, "map.height", e.mapHeight());
    bop::writeFloatField(w, "map.rotation", e.mapRotation());
    bop::writeBoolField(w, "ground.shadows", e.groundShadows());
    bop::writeBoolField(w, "ground.occlusionShadows", e.groundOcclusionShadows());
    bop::writeBoolField(w, "ground.reflection", e.groundReflection());
    bop::writeBoolField(w, "ground.flatten", e.groundFlatten());
    bop::writeFloatField(w, "ground.size_meters", e.groundSizeMeters());
    bop::writeColorField(w, "ground.shadowColor", e.groundShadowColor());
    // The enumerator's number goes into the document, as with the blend mode and the pin's shape,
    // so renumbering the enumerators would change the meaning of saved documents.
    bop::writeInt32Field(w, "background.type", int32_t(e.backgroundType()));
    bop::writeColorField(w, "background.color", e.backgroundColor());
    bop::writeStringField(w, "backplate.name", e.backplateName());
    bop::writeBoolField(w, "backplate.adjust", e.backplateAdjust());
    // A plain image is fully described by the map.* fields above, so the "map" key appears only
    // for a map that is made of elements.
    if (e.map() && !e.map()->isPlainImage()) {
        writeKey(w, "map");
        writeMap(w, *e.map());
    }
    endObject(w);
    return true;
}

bool DocumentWriter::writeMap(bop::Writer &w, const Map &map)
{
    bop::writeObjectBegin(w, bop::KindEnvironment, "map");
    writeKey(w, "background");
    bool ok = true;
    // The placeholder works because writeBrush fails before it has written a byte: false comes
    // only from its default case. A brush writer that failed halfway would leave two values under
    // one key.
    if (!map.background() || !writeBrush(w, *map.background())) {
        // The key must still carry a value.
        writeBoolValue(w, false);
        // This result reaches the caller of the public writeMap, while write() goes by messages
        // and stream state alone.
        ok = false;
    }
    writeKey(w, "root");
    writeGroup(w, *map.root());
    endObject(w);
    return ok;
}

// The fields shared by groups and pins, written first in both. Brushes do not pass through here
// and get their shared fields from writeBrushCommon.
void DocumentWriter::writeElementData(bop::Writer &w, const DrawElement &element)
{
    bop::writeStringField(w, "name", element.name());
    bop::writeBoolField(w, "enabled", element.isEnabled());
    bop::writeBoolField(w, "lock", element.isLocked());
}

// Recurses through writeElement and writeDrawElement for nested groups, so call depth follows the
// depth of the tree.
bool DocumentWriter::writeGroup(bop::Writer &w, const Group &group)
{
    bop::writeObjectBegin(w, bop::KindHdriElement, "group");
    writeElementData(w, group);
    writeKey(w, "items");
    w.stream().put('[');
    // Items follow one another with no count or separator. Null children are skipped, and a child
    // of an unknown kind adds only a message, so the array stays readable and the remaining
    // children are still written.
    for (const DrawElementPtr &child : group)
        if (child)
            writeElement(w, *child);
    w.stream().put(']');
    endObject(w);
    return true;
}

bool DocumentWriter::writePin(bop::Writer &w, const Pin &pin)
{
    bop::writeObjectBegin(w, bop::KindHdriElement, "pin");
    writeElementData(w, pin);
    bop::writeFloatField(w, "az", pin.azimuth());
    bop::writeFloatField(w, "in", pin.inclination());
    bop::writeFloatField(w, "radius", pin.radius());
    bop::writeFloatField(w, "width", pin.width());
    bop::writeFloatField(w, "height", pin.height());
    bop::writeInt32Field(w, "shape", int32_t(pin.shape()));
    bop::writeFloatField(w, "falloff", pin.falloff());
    bop::writeInt32Field(w, "falloffType", int32_t(pin.falloffType()));
    bop::writeFloatField(w, "cornerRadius", pin.cornerRadius());
    bop::writeBoolField(w, "half", pin.isHalf());
    bop::writeFloatField(w, "rotation", pin.rotation());
    writeKey(w, "brush");
    // A pin without a brush, or with one of an unsupported kind, still gets a value for the key
    // and keeps its other fields.
    if (!pin.brush() || !writeBrush(w, *pin.brush()))
        writeBoolValue(w, false);
    endObject(w);
    return true;
}

bool DocumentWriter::writeElement(bop::Writer &w, const Element &element)
{
    const int kind = element.kind();
    // Kinds 2 to 6 are cast to Brush, 0 and 1 to DrawElement; kind 7, for example, falls through
    // to the message. The static casts rely on kind() matching the object's real class, so a new
    // kind needs a place here and in the switch it leads to.
    if (kind >= 2 && kind <= 6)
        return writeBrush(w, static_cast<const Brush &>(element));
    if (kind == 0 || kind == 1)
        return writeDrawElement(w, static_cast<const DrawElement &>(element));
    m_errors << "Unknown element kind " << kind << '\n';
    return false;
}

bool DocumentWriter::writeDrawElement(bop::Writer &w, const DrawElement &element)
{
    switch (element.kind()) {
    case 1: return writePin(w, static_cast<const Pin &>(element));
    case 0: return writeGroup(w, static_cast<const Group &>(element));
    default: m_errors << "Failed saving element of kind " << element.kind() << '\n'; return false;
    }
}

bool DocumentWriter::writeBrush(bop::Writer &w, const Brush &brush)
{
    switch (brush.kind()) {
    case KindColor: return writeColorBrush(w, static_cast<const BrushColor &>(brush));
    case KindSky: return writeSkyBrush(w, static_cast<const BrushSky &>(brush));
    case KindImage: return writeImageBrush(w, static_cast<const BrushImage &>(brush));
    case KindGradient: return writeGradientBrush(w, static_cast<const BrushGradient &>(brush));
    case KindCopy: return writeCopyBrush(w, static_cast<const BrushCopy &>(brush));
    default: m_errors << "Failed saving brush of kind " << brush.kind() << '\n'; return false;
    }
}

void DocumentWriter::writeBrushCommon(bop::Writer &w, const Brush &brush)
{
    // A background brush records its lock state and pixel size, any other brush its blend mode.
    // Exactly one of the two sets is present, chosen by isBackground().
    if (brush.isBackground()) {
        bop::writeBoolField(w, "lock", brush.isLocked());
        const auto size = brush.size();
        bop::writeInt32Field(w, "width", size.first);
        bop::writeInt32Field(w, "height", size.second);
    } else {
        bop::writeInt32Field(w, "mode", int32_t(brush.blendMode()));
    }
    const int kind = brush.kind();
    // Colour and copy brushes go without blur and tilt, so their documents lack these three keys.
    if (kind == KindImage || kind == KindSky || kind == KindGradient) {
        bop::writeFloatField(w, "blur", brush.blur());
        bop::writeFloatField(w, "tilt.az", brush.tiltAzimuth());
        bop::writeFloatField(w, "tilt.in", brush.tiltInclination());
    }
    writeKey(w, "modifiers");
    writeColorModifier(w, brush);
}

void DocumentWriter::writeColorModifier(bop::Writer &w, const Brush &brush)
{
    const ColorModifier &m = brush.colorModifier();
    bop::writeObjectBegin(w, bop::KindCustom, "color.modifier");
    bop::writeFloatField(w, "gain", m.gain);
    // The stored gamma is written as it is held, with no conversion on the way out.
    bop::writeFloatField(w, "gamma", m.storedGamma);
    bop::writeFloatField(w, "hue", m.hue);
    bop::writeFloatField(w, "saturation", m.saturation);
    bop::writeColorField(w, "colorize", m.colorize);
    endObject(w);
}

bool DocumentWriter::writeColorBrush(bop::Writer &w, const BrushColor &brush)
{
    bop::writeObjectBegin(w, bop::KindHdriBrush, "color");
    writeBrushCommon(w, brush);
    bop::writeColorField(w, "color", brush.color());
    endObject(w);
    return true;
}

bool DocumentWriter::writeImageBrush(bop::Writer &w, const BrushImage &brush)
{
    bop::writeObjectBegin(w, bop::KindHdriBrush, "image");
    writeBrushCommon(w, brush);
    bop::writeStringField(w, "filename", brush.filename());
    endObject(w);
    return true;
}

bool DocumentWriter::writeSkyBrush(bop::Writer &w, const BrushSky &brush)
{
    bop::writeObjectBegin(w, bop::KindHdriBrush, "sky");
    writeBrushCommon(w, brush);
    bop::writeFloatField(w, "latitude", brush.latitude());
    bop::writeFloatField(w, "longitude", brush.longitude());
    bop::writeFloatField(w, "time", brush.time());
    bop::writeFloatField(w, "turbidity", brush.turbidity());
    const Date date = brush.date();
    bop::writeInt32Field(w, "year", date.year);
    bop::writeInt32Field(w, "month", date.month);
    bop::writeInt32Field(w, "day", date.day);
    bop::writeColorField(w, "groundColor", brush.groundColor());
    bop::writeFloatField(w, "sunSizeMultiplier", brush.sunSizeMultiplier());
    bop::writeBoolField(w, "customSunPosition", brush.hasCustomSunPosition());
    // The sun's angles are written only when they were set by hand, and the flag before them tells
    // which case applies.
    if (brush.hasCustomSunPosition()) {
        bop::writeFloatField(w, "sun.az", brush.sunAzimuth());
        bop::writeFloatField(w, "sun.in", brush.sunInclination());
    }
    endObject(w);
    return true;
}

bool DocumentWriter::writeGradientBrush(bop::Writer &w, const BrushGradient &brush)
{
    bop::writeObjectBegin(w, bop::KindHdriBrush, "gradient");
    writeBrushCommon(w, brush);
    bop::writeFloatField(w, "angle", brush.angle());
    // Writes a key and its array together, so the two cannot get out of step.
    const auto floatArray = [&](const char *key, const std::vector<float> &values) {
        writeKey(w, key);
        bop::writeFloatArrayValue(w, values.data(), values.size());
    };
    if (!brush.colorStops().empty()) {
        std::vector<float> x, in, out, gain;
        std::vector<vyrColor> colors;
        // The stops are turned into parallel arrays in which one index means one stop. Stops at x
        // 0 and 1 with gains 1 and 2 become x [0, 1] and gain [1, 2], so all arrays must keep
        // equal length and order.
        for (const ColorStop &s : brush.colorStops()) {
            x.push_back(s.x);
            in.push_back(s.in);
            out.push_back(s.out);
            gain.push_back(s.gain);
            colors.push_back(vyrColor{s.r, s.g, s.b});
        }
        writeKey(w, "color");
        bop::writeObjectBegin(w, bop::KindCustom, "stop");
        floatArray("x", x);
        floatArray("in", in);
        floatArray("out", out);
        floatArray("gain", gain);
        // This inner "color" holds the stops' colours and sits inside the outer "color" object, so
        // the repeated key does not clash.
        writeKey(w, "color");
        bop::writeColorArrayValue(w, colors.data(), colors.size());
        endObject(w);
    }
    // Alpha stops form a list of their own, which may differ in length from the colour stops. An
    // empty list writes no key at all.
    if (!brush.alphaStops().empty()) {
        std::vector<float> x, in, out, alpha;
        for (const AlphaStop &s : brush.alphaStops()) {
            x.push_back(s.x);
            in.push_back(s.in);
            out.push_back(s.out);
            alpha.push_back(s.alpha);
        }
        writeKey(w, "alpha");
        bop::writeObjectBegin(w, bop::KindCustom, "stop");
        floatArray("x", x);
        floatArray("in", in);
        floatArray("out", out);
        floatArray("alpha", alpha);
        endObject(w);
    }
    endObject(w);
    return true;
}

bool DocumentWriter::writeCopyBrush(bop::Writer &w, const BrushCopy &brush)
{
    bop::writeObjectBegin(w, bop::KindHdriBrush, "copy");
    writeBrushCommon(w, brush);
    bop::writeFloatField(w, "source.az", brush.sourceAzimuth());
    bop::writeFloatField(w, "source.in", brush.sourceInclination());
    endObject(w);
    return true;
}

} // namespace hdri
} // namespace vyr

/*
 * Keeps a style as a table of tagged values by parameter index and converts it to and from its
 * stored form. The setters store a value together with its tag, and the typed reads return a
 * fallback when the tag differs, so nothing is converted between types. write emits one object
 * named after the style type, with the entries of imageStyleParameterNames as keys, and read
 * parses such bytes and looks up the same names. That list and the parameter enum must therefore
 * keep the same order.
 */
#include "kscene/imagestyle/imagestyledata.h"

#include <cstring>
#include <sstream>

#include "kscene/bop/bop.h"
#include "kscene/imagestyle/tonecurve.h"

namespace vyr {

namespace {

constexpr uint8_t kStyleKind = bop::KindUnnamed;

const ImageStyleValue &noneValue()
{
    // One shared empty value lets value return a reference for an absent index too; a local object
    // would leave the caller with a dangling one.
    static const ImageStyleValue none;
    return none;
}

template <class T>
const bop::VariantValue<T> *single(const bop::Variant *v)
{
    // The cast below is only valid for a single value of exactly this type, so both are checked
    // first. Null, the result of find for an absent key, is refused here as well, which spares
    // callers a test.
    if (!v || v->isArray || v->valueType != bop::valueTypeOf<T>)
        return nullptr;
    return static_cast<const bop::VariantValue<T> *>(v);
}

const bop::VariantString *singleString(const bop::Variant *v)
{
    if (!v || v->isArray || v->valueType != bop::StringType)
        return nullptr;
    return static_cast<const bop::VariantString *>(v);
}

void writeKey(bop::Writer &w, const std::string &key)
{
    // A key goes out as its length followed by its bytes, without a terminator. Only the string
    // and matrix cases of writeParameter need this, as the other helpers take the key themselves.
    bop::writeLength(w, key.size());
    w.stream().write(key.data(), std::streamsize(key.size()));
}

void writeParameter(bop::Writer &w, const std::string &key, const ImageStyleValue &v)
{
    switch (v.tag) {
    case ImageStyleValue::Float:
        bop::writeKeyedValue(w, key, v.f);
        return;
    case ImageStyleValue::Int:
        bop::writeKeyedValue(w, key, v.i);
        return;
    case ImageStyleValue::Bool:
        bop::writeBoolField(w, key.c_str(), v.b);
        return;
    case ImageStyleValue::Color:
        bop::writeKeyedValue(w, key, v.color);
        return;
    case ImageStyleValue::String: {
        writeKey(w, key);
        // An unset string is stored as an empty one, and setParameterFromValue turns an empty
        // string back into an unset one.
        const std::string &s = v.string ? *v.string : std::string();
        bop::writeStringValue(w, s.data(), s.size());
        return;
    }
    case ImageStyleValue::Matrix:
        writeKey(w, key);
        w.stream().put('M');
        // The 16 doubles go out raw, 128 bytes in the machine's own byte order.
        w.stream().write(reinterpret_cast<const char *>(v.matrix.data()), std::streamsize(sizeof(double) * 16));
        return;
    default:
        return;
    }
}

// A single float, bool, colour or string; anything else is left out.
void setParameterFromValue(ImageStyleData &record, int32_t index, const bop::Variant *v)
{
    if (const auto *f = single<float>(v))
        record.setFloat(index, f->value());
    else if (const auto *b = single<bool>(v))
        record.setBool(index, b->value() != 0);
    else if (const auto *c = single<vyrColor>(v))
        record.setColor(index, c->value());
    else if (const auto *s = singleString(v))
        record.setString(index, s->value().empty() ? std::nullopt : std::optional<std::string>(s->value()));
}

} // namespace

// The position in this list is the parameter index: StyleGamma, 0, comes first and
// StyleUseBackgroundColor, 28, last. The words are part of the stored form, so after a change read
// no longer finds values saved under the old key. A list that is too short still compiles and ends
// in null pointers.
const std::array<const char *, StyleParameterCount> imageStyleParameterNames = {
    "gamma", "exposure", "contrast", "filmic", "white_balance", "vibsat_enabled", "vibrance", "saturation",
    "frontplate", "frontplate_path", "frontplate_opacity", "vignette", "vignette_strength", "vignette_color",
    "bloom", "bloom_strength", "bloom_radius", "bloom_threshold", "chromatic", "chromatic_strength",
    "chromatic_bias", "curve_enabled", "curve_shadow", "curve_midtone", "curve_light", "curve_white",
    "curve_highlight", "background_color", "use_background_color",
};

// read compares with the same two words spelled out, so a change here must be made there too.
const char *imageStyleTypeName(int32_t type)
{
    if (type == ImageStyleFilmic)
        return "filmic";
    if (type == ImageStyleBasic)
        return "basic";
    return "";
}

ImageStyleData::ImageStyleData(ImageStyleData &&other) noexcept
    : m_name(std::move(other.m_name)), m_type(other.m_type), m_locked(other.m_locked), m_deleted(other.m_deleted),
      m_version(other.m_version), m_parameters(std::move(other.m_parameters))
{
    // A moved-from map is only promised to be valid, not empty; clearing it leaves the source
    // without parameters.
    other.m_parameters.clear();
}

ImageStyleData &ImageStyleData::operator=(ImageStyleData &&other) noexcept
{
    // Without this test, assigning a record to itself would clear its own parameters.
    if (this != &other) {
        m_name = std::move(other.m_name);
        m_type = other.m_type;
        m_locked = other.m_locked;
        m_deleted = other.m_deleted;
        m_version = other.m_version;
        m_parameters = std::move(other.m_parameters);
        other.m_parameters.clear();
    }
    return *this;
}

void ImageStyleData::setName(const std::optional<std::string> &name)
{
    if (name)
        m_name = name;
}

// The reference points into the map or at the shared empty value, so do not hold it across a
// removal of that index or an assignment to the record.
const ImageStyleValue &ImageStyleData::value(int32_t index) const
{
    const auto it = m_parameters.find(index);
    return it == m_parameters.end() ? noneValue() : it->second;
}

bool ImageStyleData::hasType(int32_t index, int32_t tag) const
{
    const auto it = m_parameters.find(index);
    return it != m_parameters.end() && it->second.tag == tag;
}

// Starts from a fresh value, so the old entry is replaced as a whole, whatever its type was. The
// other setters work the same way.
void ImageStyleData::setFloat(int32_t index, float v)
{
    ImageStyleValue value;
    value.tag = ImageStyleValue::Float;
    value.f = v;
    m_parameters[index] = std::move(value);
}

void ImageStyleData::setInt(int32_t index, int32_t v)
{
    ImageStyleValue value;
    value.tag = ImageStyleValue::Int;
    value.i = v;
    m_parameters[index] = std::move(value);
}

void ImageStyleData::setBool(int32_t index, bool v)
{
    ImageStyleValue value;
    value.tag = ImageStyleValue::Bool;
    value.b = v;
    m_parameters[index] = std::move(value);
}

void ImageStyleData::setColor(int32_t index, const vyrColor &v)
{
    ImageStyleValue value;
    value.tag = ImageStyleValue::Color;
    value.color = v;
    m_parameters[index] = std::move(value);
}

void ImageStyleData::setString(int32_t index, const std::optional<std::string> &v)
{
    ImageStyleValue value;
    value.tag = ImageStyleValue::String;
    value.string = v;
    m_parameters[index] = std::move(value);
}

void ImageStyleData::setMatrix(int32_t index, const std::array<double, 16> &v)
{
    ImageStyleValue value;
    value.tag = ImageStyleValue::Matrix;
    value.matrix = v;
    m_parameters[index] = std::move(value);
}

void ImageStyleData::assignExisting(const ImageStyleData &other)
{
    // Walks this record's own indexes: holding 1 and 2 and given 2 and 9, it takes over 2, keeps 1
    // and does not gain 9. The tag is copied with the value, while name, type, lock and version
    // stay.
    for (auto &entry : m_parameters) {
        const auto it = other.m_parameters.find(entry.first);
        if (it != other.m_parameters.end())
            entry.second = it->second;
    }
}

float ImageStyleData::floatOr(int32_t index, float fallback) const
{
    const ImageStyleValue &v = value(index);
    // An integer stored under this index is not converted and gives the fallback.
    return v.tag == ImageStyleValue::Float ? v.f : fallback;
}

bool ImageStyleData::boolOr(int32_t index, bool fallback) const
{
    const ImageStyleValue &v = value(index);
    return v.tag == ImageStyleValue::Bool ? v.b : fallback;
}

vyrColor ImageStyleData::colorOr(int32_t index, const vyrColor &fallback) const
{
    const ImageStyleValue &v = value(index);
    return v.tag == ImageStyleValue::Color ? v.color : fallback;
}

// Sets all five on each call, so a parameter the record lacks goes back to 0 instead of keeping
// the curve's earlier setting.
void ImageStyleData::toneCurve(ToneCurve &curve) const
{
    curve.setShadow(floatOr(StyleCurveShadow, 0.0f));
    curve.setMidtone(floatOr(StyleCurveMidtone, 0.0f));
    curve.setLight(floatOr(StyleCurveLight, 0.0f));
    curve.setWhite(floatOr(StyleCurveWhite, 0.0f));
    curve.setHighlight(floatOr(StyleCurveHighlight, 0.0f));
}

void ImageStyleData::setToneCurve(const ToneCurve &curve)
{
    setFloat(StyleCurveShadow, curve.shadow());
    setFloat(StyleCurveMidtone, curve.midtone());
    setFloat(StyleCurveLight, curve.light());
    setFloat(StyleCurveWhite, curve.white());
    setFloat(StyleCurveHighlight, curve.highlight());
}

bool ImageStyleData::write(const ImageStyleData &record, bool current, std::ostream &stream)
{
    if (record.m_type == ImageStyleNone)
        return false;
    bop::Writer w(stream);
    bop::writeObjectBegin(w, kStyleKind, imageStyleTypeName(record.m_type));
    // The deletion mark is not among the stored fields; ImageStyleModule::save clears the chunk of
    // a deleted style instead.
    bop::writeBoolField(w, "locked", record.m_locked);
    if (record.m_name)
        bop::writeStringField(w, "name", *record.m_name);
    bop::writeInt32Field(w, "version", record.m_version);
    if (current)
        bop::writeBoolField(w, "current", true);
    // The map is ordered, so keys come out by rising index. An index outside the list has no key
    // and is skipped.
    for (const auto &entry : record.m_parameters)
        if (entry.first >= 0 && entry.first < StyleParameterCount)
            writeParameter(w, imageStyleParameterNames[size_t(entry.first)], entry.second);
    stream.put('}');
    // A stream that failed in an earlier write stays failed, so one test at the end covers them
    // all.
    return bool(stream);
}

bool ImageStyleData::read(const std::string &bytes, ImageStyleData &record, bool &current)
{
    std::istringstream stream(bytes);
    std::unique_ptr<bop::Object> root;
    // A parser exception becomes a plain false, and up to this point record and current are
    // untouched.
    try {
        std::string errors;
        root = bop::parse(stream, &errors);
    } catch (const std::exception &) {
        return false;
    }
    if (!root)
        return false;
    if (root->is(kStyleKind, "basic"))
        record.m_type = ImageStyleBasic;
    else if (root->is(kStyleKind, "filmic"))
        record.m_type = ImageStyleFilmic;
    else
        record.m_type = ImageStyleNone;
    // Without a stored version the record keeps the one it came with, -1 if it is fresh.
    if (const auto *version = single<int32_t>(root->find("version")))
        record.m_version = version->value();
    // The presence of the key decides, not its value; write puts it out only for the current
    // style.
    current = root->find("current") != nullptr;
    if (const auto *name = singleString(root->find("name")))
        record.m_name = name->value();
    if (const auto *locked = single<bool>(root->find("locked")))
        record.m_locked = locked->value() != 0;
    for (int32_t i = 0; i < StyleParameterCount; ++i)
        if (const bop::Variant *v = root->find(imageStyleParameterNames[size_t(i)]))
            setParameterFromValue(record, i, v);
    // Fields and parameters are filled in even for an unknown type, so a false result can leave
    // the record partly changed.
    return record.m_type != ImageStyleNone;
}

} // namespace vyr

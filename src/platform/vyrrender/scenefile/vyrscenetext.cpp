/*
 * Turns typed scene values, keys and raw bytes into scene text, and decodes hex and base64 text
 * back into bytes. A value enters through appendValue, which looks up its type, chooses between a
 * single value, an array and a shader list, and passes each element to appendElement; that in turn
 * uses the small number and string writers. The append functions add to the end of the caller's
 * string and keep what it already holds, while the two decoders replace the content of theirs. The
 * functions share constant tables but no changing state, so calls need no particular order.
 */
#include "vyrrender/scenefile/vyrscenetext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vyrrender/scenefile/vyrsceneapi.h"
#include "vyrrender/shaders/vyrtype.h"

namespace vyrscenetext {

namespace {

// Words that appendKey must quote when they serve as a key. The match is exact and case-sensitive.
constexpr std::string_view kKeywords[] = {
    "load", "image", "options", "output", "shader", "nested", "link", "material", "slot",
    "material_ref", "object", "mesh", "geometry", "group", "camera", "item", "placement",
    "named_transform", "transform", "id", "flags", "attribute", "data", "icon", "chunk",
    "set_flags", "set_version",
};

// Words with a meaning of their own in a value.
constexpr std::string_view kValueWords[] = {"true", "false", "inf", "nan"};

// A character's position is its 6-bit value. Encoder and decoder both index this table, so its
// order must not change.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// std::to_chars ignores the locale and, for floating point, gives the shortest text that reads
// back to the same value, which fits easily in 64 bytes. It writes no terminator, hence the append
// by end pointer.
template <typename T>
void appendChars(std::string &out, T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool isIdentifier(std::string_view word)
{
    // The cast matters: the cctype functions are undefined for negative values, which bytes above
    // 0x7F have where char is signed.
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_'))
        return false;
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

int base64Value(char c)
{
    const char *p = std::strchr(kAlphabet, c);
    // strchr also finds the terminating zero, so without the test of c a NUL byte would count as
    // value 64 instead of being rejected.
    return c && p ? int(p - kAlphabet) : -1;
}

// Copying the bytes avoids any demand on the alignment or declared type of the memory at p.
template <typename T>
T load(const unsigned char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One element of `info` at `p` in param's layout.
void appendElement(std::string &out, const vyrType_info &info, const unsigned char *p, bool scalar)
{
    const bool wrapped = info.components > 1 && scalar;
    // The reader takes only finite colours, vectors and matrices: a value
    // gone non-finite in memory is written as 0 so that the file still reads.
    const bool finite = info.code == VYR_TYPE_COLOR || info.code == VYR_TYPE_COLOR_RGBA ||
                        info.code == VYR_TYPE_VECTOR || info.code == VYR_TYPE_MATRIX;
    if (wrapped)
        out += info.name, out += '(';
    for (int i = 0; i < info.components; ++i) {
        if (i)
            out += ", ";
        // Only the F32, F64 and I32 cases step with i; the others read at p itself and so suit
        // types with one component.
        switch (info.component) {
        case vyrComponent::F32: {
            const float v = load<float>(p + 4 * i);
            // The forced ".0" is asked for only when a float stands alone. Inside a wrapper or an
            // array the type name in front already tells what the numbers are.
            appendFloat(out, finite && !std::isfinite(v) ? 0.f : v, scalar && !wrapped);
            break;
        }
        case vyrComponent::F64: {
            const double v = load<double>(p + 8 * i);
            appendDouble(out, finite && !std::isfinite(v) ? 0.0 : v);
            break;
        }
        case vyrComponent::I32: appendInt(out, load<int32_t>(p + 4 * i)); break;
        case vyrComponent::BOOL: out += load<int32_t>(p) ? "true" : "false"; break;
        case vyrComponent::TEXT: {
            const char *text = load<const char *>(p);
            appendQuoted(out, text ? text : "");
            break;
        }
        case vyrComponent::SHADER:
            out += '@';
            appendInt(out, load<uint32_t>(p));
            break;
        }
    }
    if (wrapped)
        out += ')';
}

// Texts come as the C string itself; everything else through a pointer.
void appendPlain(std::string &out, const vyrType_info &info, const void *value)
{
    if (info.component == vyrComponent::TEXT) {
        const char *text = static_cast<const char *>(value);
        // appendElement expects the address of a string pointer, as found in an array, so the
        // address of the local pointer is passed.
        appendElement(out, info, reinterpret_cast<const unsigned char *>(&text), true);
    } else {
        appendElement(out, info, static_cast<const unsigned char *>(value), true);
    }
}

// Distance between array elements. A text array holds pointers to strings, so its step is the
// pointer size.
size_t elementBytes(const vyrType_info &info)
{
    if (info.component == vyrComponent::TEXT)
        return sizeof(const char *);
    return vyr_scene_value_element_size(info.code);
}

} // namespace

void appendFloat(std::string &out, float value, bool scalar)
{
    const size_t start = out.size();
    appendChars(out, value);
    // With scalar set, 1 becomes "1.0" and cannot be taken for an integer. 'e' covers forms such
    // as "1e+20", and 'n' covers both "inf" and "nan". The search begins at start so that earlier
    // text in out does not count.
    if (scalar && out.find_first_of(".en", start) == std::string::npos)
        out += ".0";
}

void appendDouble(std::string &out, double value)
{
    appendChars(out, value);
}

void appendInt(std::string &out, int64_t value)
{
    appendChars(out, value);
}

void appendHex(std::string &out, uint32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    out += "0x";
    out.append(buffer, result.ptr);
}

void appendQuoted(std::string &out, std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The test uses the unsigned byte; a signed char above 0x7F would be negative and pass
            // as a control character. Bytes from 0x80 up are copied unchanged, which keeps UTF-8
            // text intact.
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// For display rather than reading back: quotes and backslashes are not escaped. The limit counts
// input bytes, so the result can be longer, since one control byte becomes four characters.
std::string excerpt(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const size_t shown = std::min(text.size(), kExcerptBytes);
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            out += "\\x", out += kHex[c >> 4], out += kHex[c & 15];
        else
            out += char(c);
    }
    if (shown < text.size())
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

bool isKeyword(std::string_view word)
{
    for (std::string_view keyword : kKeywords)
        if (keyword == word)
            return true;
    return false;
}

void appendKey(std::string &out, std::string_view key)
{
    bool bare = isIdentifier(key) && !isKeyword(key) && key.substr(0, 2) != "xX";
    for (std::string_view word : kValueWords)
        bare = bare && word != key;
    if (bare)
        out += key;
    else
        appendQuoted(out, key);
}

size_t base64Length(size_t size)
{
    // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters, and 0 bytes give
    // 0.
    return (size + 2) / 3 * 4;
}

std::string base64Encode(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::string out;
    out.reserve(base64Length(size));
    for (size_t i = 0; i < size; i += 3) {
        const size_t n = size - i < 3 ? size - i : 3;
        // Up to three bytes fill 24 bits from the top, with missing ones left zero. The single
        // byte 'M' (77) yields the values 19 and 16, then two pads: "TQ==".
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2)
            group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An odd length is refused before out is touched, but a bad digit leaves the bytes decoded so far
// in it, so use out only on true.
bool hexDecode(std::string_view text, std::string &out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
    }
    return true;
}

bool base64Decode(std::string_view text, std::string &out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int v = -1;
            // Padding is accepted only in the last two places of the final group. Once one '=' is
            // seen, any other character keeps v at -1 and fails, so "TQ=A" is refused.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v = 0;
            } else if (pad == 0) {
                v = base64Value(c);
            }
            if (v < 0)
                return false;
            group = group << 6 | uint32_t(v);
        }
        // Each pad drops one output byte: "TQ==" has two and yields just 'M'.
        out += char(group >> 16);
        if (pad < 2)
            out += char((group >> 8) & 0xFF);
        if (pad < 1)
            out += char(group & 0xFF);
    }
    return true;
}

// Returns false, with nothing written, for an unknown type or a null value.
bool appendValue(std::string &out, int32_t type, const void *value)
{
    if (!vyr_type_known(type) || !value)
        return false;
    const vyrType_info &info = *vyr_type_info(vyr_type_base(type));
    // Links and single shaders skip appendPlain, so value must point to the stored element even
    // where the base type is text.
    if (vyr_type_is_link(type) || type == VYR_TYPE_SHADER) {
        appendElement(out, info, static_cast<const unsigned char *>(value), true);
        return true;
    }
    if (!vyr_type_is_array(type) && !vyr_type_is_shader_list(type)) {
        appendPlain(out, info, value);
        return true;
    }
    const auto *array = static_cast<const vyrArray_value *>(value);
    const auto *p = static_cast<const unsigned char *>(array->data);
    // An array without data is written as empty, whatever its count says.
    const uint32_t count = p ? array->count : 0;
    const size_t step = elementBytes(info);
    if (vyr_type_is_shader_list(type)) {
        out += '[';
        for (uint32_t i = 0; i < count; ++i) {
            if (i)
                out += ", ";
            appendElement(out, info, p + step * i, true);
        }
        out += ']';
        return true;
    }
    // The count is of elements, not numbers: two elements of three components give "[2](" followed
    // by six numbers in one flat list.
    out += info.name;
    out += '[';
    appendInt(out, count);
    out += "](";
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            out += ", ";
        appendElement(out, info, p + step * i, false);
    }
    out += ')';
    return true;
}

// Arrays and shader lists are refused before anything is written, so a list item is always a
// single value.
bool appendListItem(std::string &out, int32_t type, const void *value)
{
    if (vyr_type_is_array(type) || vyr_type_is_shader_list(type))
        return false;
    return appendValue(out, type, value);
}

} // namespace vyrscenetext

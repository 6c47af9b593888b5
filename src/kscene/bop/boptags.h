// Tags, value types and object kinds of the bop binary object format.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace bop {

// Value type codes as the variant tree stores them.
enum ValueType : uint8_t {
    InvalidType = 0,
    BoolType = 1,
    Int8Type = 2,
    Int16Type = 3,
    Int32Type = 4,
    Int64Type = 5,
    UInt8Type = 6,
    UInt16Type = 7,
    UInt32Type = 8,
    UInt64Type = 9,
    FloatType = 10,
    DoubleType = 11,
    Double3Type = 12,
    Float3Type = 13,
    MatrixType = 14,
    RGBType = 15,
    RGBAType = 16,
    StringType = 17,
    ObjectType = 18,
    ListType = 19,
};

// The byte after an object's opening tag; 0 to 10 are valid.
enum ObjectKind : uint8_t {
    KindDocument = 0,
    KindCustom = 1,
    KindObject = 2,
    KindGroup = 3,
    KindGeometry = 4,
    KindCamera = 5,
    KindEnvironment = 6,
    KindHdriDocument = 7,
    KindHdriElement = 8,
    KindHdriBrush = 9,
    KindUnnamed = 10,
};

// Structure tags; the scalar tags are listed in the tag table below.
namespace tag {
constexpr uint8_t Length8 = 's';
constexpr uint8_t Length32 = 'S';
constexpr uint8_t Length64 = 'Z';
constexpr uint8_t StringValue = 'U';
constexpr uint8_t ArrayBegin = '<';
constexpr uint8_t ArrayEnd = '>';
constexpr uint8_t ListBegin = '[';
constexpr uint8_t ListEnd = ']';
constexpr uint8_t ObjectBegin = '{';
constexpr uint8_t CountedObjectBegin = '(';
constexpr uint8_t ObjectEnd = '}';
// The reader's "no current tag".
constexpr uint8_t None = 255;
} // namespace tag

// The 27 tag characters in their canonical order.
constexpr char kTagAlphabet[] = "BiIjJwWlLsSZfFvVMcCU<>[]{(}";

namespace detail {

enum TagRole : uint8_t { IsTag = 1, IsScalar = 2, IsUnsigned = 4, IsLength = 8 };

struct TagInfo {
    uint8_t tag;
    uint8_t roles;
    uint8_t size; // scalar payload, or the payload of a length tag
    uint8_t type;
};

constexpr TagInfo kTagTable[] = {
    {'B', IsTag | IsScalar, 1, BoolType},
    {'i', IsTag | IsScalar, 1, Int8Type},
    {'I', IsTag | IsScalar | IsUnsigned, 1, UInt8Type},
    {'j', IsTag | IsScalar, 2, Int16Type},
    {'J', IsTag | IsScalar | IsUnsigned, 2, UInt16Type},
    {'w', IsTag | IsScalar, 4, Int32Type},
    {'W', IsTag | IsScalar | IsUnsigned, 4, UInt32Type},
    {'l', IsTag | IsScalar, 8, Int64Type},
    {'L', IsTag | IsScalar | IsUnsigned, 8, UInt64Type},
    {'s', IsTag | IsLength, 1, InvalidType},
    {'S', IsTag | IsLength, 4, InvalidType},
    {'Z', IsTag | IsLength, 8, InvalidType},
    {'f', IsTag | IsScalar, 4, FloatType},
    {'F', IsTag | IsScalar, 8, DoubleType},
    {'v', IsTag | IsScalar, 12, Float3Type},
    {'V', IsTag | IsScalar, 24, Double3Type},
    {'M', IsTag | IsScalar, 128, MatrixType},
    {'c', IsTag | IsScalar, 12, RGBType},
    {'C', IsTag | IsScalar, 16, RGBAType},
    {'U', IsTag, 0, StringType},
    {'<', IsTag, 0, InvalidType},
    {'>', IsTag, 0, InvalidType},
    {'[', IsTag, 0, InvalidType},
    {']', IsTag, 0, InvalidType},
    {'{', IsTag, 0, InvalidType},
    {'(', IsTag, 0, InvalidType},
    {'}', IsTag, 0, InvalidType},
};

constexpr bool tableFollowsAlphabet()
{
    for (unsigned i = 0; i < sizeof kTagTable / sizeof kTagTable[0]; ++i) {
        if (kTagTable[i].tag != uint8_t(kTagAlphabet[i]))
            return false;
    }
    return sizeof kTagTable / sizeof kTagTable[0] == sizeof kTagAlphabet - 1;
}
static_assert(tableFollowsAlphabet(), "tag table out of step with the alphabet");

// The tag table spread over all byte values, for one lookup per byte read.
struct ByteTable {
    TagInfo entry[256];
};

constexpr ByteTable makeByteTable()
{
    ByteTable t{};
    for (const TagInfo &info : kTagTable)
        t.entry[info.tag] = info;
    return t;
}

inline constexpr ByteTable kByByte = makeByteTable();

constexpr const TagInfo &info(uint8_t byte) { return kByByte.entry[byte]; }

} // namespace detail

constexpr bool isTag(uint8_t byte) { return detail::info(byte).roles & detail::IsTag; }
constexpr bool isScalarTag(uint8_t byte) { return detail::info(byte).roles & detail::IsScalar; }
constexpr bool isUnsignedTag(uint8_t byte) { return detail::info(byte).roles & detail::IsUnsigned; }
constexpr bool isLengthTag(uint8_t byte) { return detail::info(byte).roles & detail::IsLength; }
constexpr bool isKind(uint8_t byte) { return byte <= KindUnnamed; }

// Payload bytes of a scalar tag; 0 for any other byte.
constexpr uint32_t tagSize(uint8_t tag) { return isScalarTag(tag) ? detail::info(tag).size : 0; }
// Payload bytes of a length tag ("s", "S", "Z"); 0 for any other byte.
constexpr uint32_t lengthSize(uint8_t tag) { return isLengthTag(tag) ? detail::info(tag).size : 0; }
// Value type of a scalar tag or of "U"; 0 for any other byte.
constexpr uint8_t tagType(uint8_t tag) { return detail::info(tag).type; }
// Data size of a typed array of `count` elements.
constexpr uint64_t tagByteCount(uint8_t tag, uint64_t count) { return count * tagSize(tag); }

// Every kind without a name, 10 included, is written as "Unkown".
std::ostream &kindName(std::ostream &os, uint8_t kind);
// "Invalid" for 0, "Unknown" above 19.
const char *valueTypeName(uint8_t code);
// "String" for "U", the tag character itself for any other byte.
std::ostream &printTag(std::ostream &os, uint8_t tag);
std::ostream &printValueType(std::ostream &os, uint8_t code);

} // namespace bop

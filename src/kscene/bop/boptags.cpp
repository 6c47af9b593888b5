/*
 * Turns kind, type and tag bytes into text for messages and debug output, with a fallback name for
 * codes beyond the tables.
 */
#include "kscene/bop/boptags.h"

#include <ostream>

namespace bop {

namespace {

// Indexed by ObjectKind, so the order must follow the enum; KindUnnamed (10) lies just past the
// end and gets the fallback.
constexpr const char *kKindNames[] = {
    "Document", "Custom", "Object", "Group", "Geometry",
    "Camera", "Environment", "Hdri.Document", "Hdri.Element", "Hdri.Brush",
};

// The spelling is the one existing logs and tools expect.
constexpr const char *kUnnamedKind = "Unkown";

// Indexed by ValueType from 0 to 19; a new type needs its name at the same position.
constexpr const char *kValueTypeNames[] = {
    "Invalid", "bool", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
    "uint16_t", "uint32_t", "uint64_t", "float", "double", "double3", "float3",
    "matrix", "RGB", "RGBA", "string", "object", "list",
};

// Takes the length from the array type, so the bounds checks follow the tables.
template <class T, size_t N>
constexpr size_t count(T (&)[N]) { return N; }

} // namespace

std::ostream &kindName(std::ostream &os, uint8_t kind)
{
    return os << (kind < count(kKindNames) ? kKindNames[kind] : kUnnamedKind);
}

const char *valueTypeName(uint8_t code)
{
    return code < count(kValueTypeNames) ? kValueTypeNames[code] : "Unknown";
}

std::ostream &printTag(std::ostream &os, uint8_t tag)
{
    if (tag == tag::StringValue)
        return os << "String";
    return os << char(tag);
}

std::ostream &printValueType(std::ostream &os, uint8_t code)
{
    return os << valueTypeName(code);
}

} // namespace bop

// The debug form of variant trees.
#include <algorithm>
#include <ios>
#include <ostream>
#include <type_traits>

#include "kscene/bop/bopvariant.h"
#include "rtapi/values/vyrprint.h"

namespace bop {

namespace {

constexpr const char *kIndent = "  ";
constexpr size_t kArrayElementsShown = 10;

// Writes the 16 values as four bracketed rows, with element (1, 2) taken from m[6]. The precision
// set here is not put back here; the guard in printElement is in place before this call.
void printMatrix(std::ostream &os, const vyrMatrix &m)
{
    os.precision(10);
    os << "Matrix[";
    for (int row = 0; row < 4; ++row) {
        os << (row ? ", [" : "[");
        for (int col = 0; col < 4; ++col)
            os << (col ? ", " : "") << m[4 * row + col];
        os << "]";
    }
    os << "]";
}

template <class T>
void printElement(std::ostream &os, const Storage<T> &v)
{
    vyr_stream_format_save guard(os);
    if constexpr (std::is_same_v<T, bool>) {
        os << (v ? "true" : "false");
    } else if constexpr (sizeof(T) == 1) {
        // One-byte integers go out as characters, so an int8_t of 65 shows as A and not as a
        // number.
        os << char(v);
    } else if constexpr (std::is_integral_v<T>) {
        os << v;
    } else if constexpr (std::is_floating_point_v<T>) {
        // With showpoint the trailing zeros stay, so in the default notation 1.0 shows as 1.0000
        // for a float and 1.000000000 for a double.
        os.setf(std::ios_base::showpoint);
        os.precision(std::is_same_v<T, float> ? 5 : 10);
        os << v;
    } else if constexpr (std::is_same_v<T, vyrVector>) {
        vyr_print_vector(os, v);
    } else if constexpr (std::is_same_v<T, vyrVectorf>) {
        vyr_print_point(os, v);
    } else if constexpr (std::is_same_v<T, vyrColor>) {
        vyr_print_rgb(os, v);
    } else if constexpr (std::is_same_v<T, vyrColor_rgba>) {
        vyr_print_rgba(os, v);
    } else {
        static_assert(std::is_same_v<T, vyrMatrix>, "element type without a print form");
        printMatrix(os, v);
    }
}

template <class T>
void printArray(std::ostream &os, const VariantArray<T> &a)
{
    if (a.size() == 0) {
        os << "< >";
        return;
    }
    os << "<";
    const size_t shown = std::min(a.size(), kArrayElementsShown);
    for (size_t i = 0; i < shown; ++i) {
        if (i)
            os << ", ";
        printElement<T>(os, a.data()[i]);
    }
    // The number is the full size and not the remainder: 12 elements show ten values and then "...
    // 12 elements", while exactly ten show no suffix.
    if (a.size() > kArrayElementsShown)
        os << ", ... " << a.size() << " elements";
    os << ">";
}

void printObject(std::ostream &os, const Object &object, size_t depth)
{
    auto indent = [&os](size_t n) {
        while (n--)
            os << kIndent;
    };
    os << "{";
    kindName(os, object.kind()) << "." << object.typeName() << "\n";
    for (const Object::Field &field : object) {
        indent(depth + 1);
        os << field.first << " : ";
        // A nested object is printed directly because operator<< would restart it at depth 0. Two
        // levels are added: below a root at depth 0, its fields are indented by six spaces and its
        // closing brace by four.
        if (const Object *inner = field.second->asObject())
            printObject(os, *inner, depth + 2);
        else
            os << *field.second;
        os << "\n";
    }
    indent(depth);
    os << "}\n";
}

// Elements go through operator<<, so an object in a list starts again at depth 0 whatever the
// depth of the list.
void printList(std::ostream &os, const List &list)
{
    os << "[";
    for (const VariantPtr &element : list)
        os << *element << "\n";
    os << "]";
}

} // namespace

std::ostream &operator<<(std::ostream &os, const Variant &value)
{
    // Arrays must be told apart first, since valueType then holds the element type: a float and a
    // float array share the code but need different casts.
    if (value.isArray) {
        const bool known = visitElementType(value.valueType, [&](auto t) {
            using T = typename decltype(t)::type;
            printArray(os, static_cast<const VariantArray<T> &>(value));
        });
        // A code that visitElementType does not know has no class to cast to, so just its type
        // name is written.
        if (!known)
            printValueType(os, value.valueType);
        return os;
    }
    switch (value.valueType) {
    case StringType:
        return os << "'" << static_cast<const VariantString &>(value).value() << "'";
    case ObjectType:
        printObject(os, static_cast<const Object &>(value), 0);
        return os;
    case ListType:
        printList(os, static_cast<const List &>(value));
        return os;
    default:
        break;
    }
    const bool known = visitElementType(value.valueType, [&](auto t) {
        using T = typename decltype(t)::type;
        printElement<T>(os, static_cast<const VariantValue<T> &>(value).value());
    });
    if (!known)
        printValueType(os, value.valueType);
    return os;
}

} // namespace bop

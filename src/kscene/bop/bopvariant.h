// The in-memory tree of a bop document: typed values, strings, objects and
// lists. Every value is a Variant; its value type and array flag say which
// class it is, so walking a tree needs no virtual calls and no RTTI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kscene/bop/boptags.h"
#include "vyrrender/math/vyrmath.h"

namespace bop {

class Object;
class List;

class Variant {
public:
    virtual ~Variant() = default;
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;

    // None unless this is an object (or a list) and not an array.
    Object *asObject();
    const Object *asObject() const;
    List *asList();
    const List *asList() const;

    uint8_t valueType; // a ValueType code, 1 to 19
    uint8_t isArray;   // 1 for a typed array

protected:
    Variant(uint8_t type, uint8_t array) : valueType(type), isArray(array) {}
};

using VariantPtr = std::unique_ptr<Variant>;

// Element types in value-type order: the type of code c is element c - 1.
using ElementTypes = std::tuple<bool, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t,
                                uint32_t, uint64_t, float, double, vyrVector, vyrVectorf,
                                vyrMatrix, vyrColor, vyrColor_rgba>;
constexpr size_t kElementTypeCount = std::tuple_size_v<ElementTypes>;

namespace detail {
template <class T, class Tuple>
struct IndexOf;
template <class T, class... Ts>
struct IndexOf<T, std::tuple<T, Ts...>> : std::integral_constant<size_t, 0> {};
template <class T, class U, class... Ts>
struct IndexOf<T, std::tuple<U, Ts...>>
    : std::integral_constant<size_t, 1 + IndexOf<T, std::tuple<Ts...>>::value> {};
} // namespace detail

template <class T>
constexpr uint8_t valueTypeOf = uint8_t(detail::IndexOf<T, ElementTypes>::value + 1);

template <uint8_t Code>
using ElementType = std::tuple_element_t<Code - 1, ElementTypes>;

// A bool is kept as the byte it was read as: a document may hold any byte
// there, and a C++ bool must not.
template <class T>
using Storage = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

template <class T>
struct TypeTag {
    using type = T;
};

// Calls f(TypeTag<T>{}) for the element type T of a value type code 1 to 16;
// false (f not called) for any other code.
template <class F>
bool visitElementType(uint8_t code, F &&f);

template <class T>
class VariantValue : public Variant {
public:
    using value_type = Storage<T>;

    explicit VariantValue(const value_type &v) : Variant(valueTypeOf<T>, 0), m_value(v) {}

    value_type &value() { return m_value; }
    const value_type &value() const { return m_value; }
    void set(const value_type &v) { m_value = v; }

private:
    value_type m_value;
};

template <class T>
class VariantArray : public Variant {
public:
    using value_type = Storage<T>;

    // Numbers start at zero; the math types as their default construction leaves them.
    explicit VariantArray(size_t count) : Variant(valueTypeOf<T>, 1), m_data(count) {}
    explicit VariantArray(std::vector<value_type> data)
        : Variant(valueTypeOf<T>, 1), m_data(std::move(data))
    {
    }

    value_type *data() { return m_data.data(); }
    const value_type *data() const { return m_data.data(); }
    size_t size() const { return m_data.size(); }
    const std::vector<value_type> &elements() const { return m_data; }
    // Leaves the array empty.
    std::vector<value_type> take() { return std::exchange(m_data, {}); }

private:
    std::vector<value_type> m_data;
};

class VariantString : public Variant {
public:
    explicit VariantString(std::string value = {})
        : Variant(StringType, 0), m_value(std::move(value))
    {
    }

    std::string &value() { return m_value; }
    const std::string &value() const { return m_value; }

private:
    std::string m_value;
};

class Object : public Variant {
public:
    using Field = std::pair<std::string, VariantPtr>;
    using Fields = std::vector<Field>;

    Object(uint8_t kind, std::string typeName)
        : Variant(ObjectType, 0), m_kind(kind), m_typeName(std::move(typeName))
    {
    }

    uint8_t kind() const { return m_kind; }
    std::string typeName() const { return m_typeName; }
    bool hasKind(uint8_t kind) const { return kind == m_kind; }
    // The name is compared up to its first NUL, as a C string.
    bool is(uint8_t kind, const char *typeName) const;

    size_t fieldCount() const { return m_fields.size(); }
    Fields::const_iterator begin() const { return m_fields.begin(); }
    Fields::const_iterator end() const { return m_fields.end(); }

    // The value of the first field with exactly this key, or none.
    Variant *find(std::string_view key) const;
    Object *findObject(std::string_view key) const;
    List *findList(std::string_view key) const;
    // Leaves `out` untouched unless the first field with the key holds a string.
    bool getString(std::string_view key, std::string &out) const;

    void addField(std::string key, VariantPtr value);

private:
    uint8_t m_kind;
    std::string m_typeName;
    Fields m_fields;
};

class List : public Variant {
public:
    using Elements = std::vector<VariantPtr>;

    List() : Variant(ListType, 0) {}

    size_t size() const { return m_elements.size(); }
    Elements::const_iterator begin() const { return m_elements.begin(); }
    Elements::const_iterator end() const { return m_elements.end(); }

    void append(VariantPtr value);

private:
    Elements m_elements;
};

// Debug form of a value; no line break at the end unless an object ends.
std::ostream &operator<<(std::ostream &os, const Variant &value);

// ------------------------------------------------------------ inline parts

namespace detail {
template <class F, size_t... I>
bool visitElement(uint8_t code, F &f, std::index_sequence<I...>)
{
    return ((code == I + 1 ? (f(TypeTag<std::tuple_element_t<I, ElementTypes>>{}), true) : false) ||
            ...);
}
} // namespace detail

template <class F>
bool visitElementType(uint8_t code, F &&f)
{
    return detail::visitElement(code, f, std::make_index_sequence<kElementTypeCount>{});
}

} // namespace bop

/*
 * Implements the checked downcasts and keyed lookups of the variant tree, and checks at compile
 * time that the element types fit their tags. The typed lookups go through find() and then test
 * the value's type, so a missing key and a value of another type give the same answer.
 */
#include "kscene/bop/bopvariant.h"

#include <cstring>

namespace bop {

namespace {

// Each element type must be laid out exactly as its tag's payload, since
// values are read and written as their in-memory bytes.
template <size_t... I>
constexpr bool storageMatchesPayload(std::index_sequence<I...>)
{
    constexpr size_t sizes[] = {sizeof(Storage<std::tuple_element_t<I, ElementTypes>>)...};
    for (const detail::TagInfo &info : detail::kTagTable) {
        // Type codes start at 1 and the array at 0: float is code 10 and sits at index 9. The role
        // is tested first, so other tags never index the array.
        if ((info.roles & detail::IsScalar) && sizes[info.type - 1] != info.size)
            return false;
    }
    return true;
}
static_assert(storageMatchesPayload(std::make_index_sequence<kElementTypeCount>{}),
              "an element type differs in size from its tag's payload");

} // namespace

Object *Variant::asObject()
{
    return valueType == ObjectType && !isArray ? static_cast<Object *>(this) : nullptr;
}

const Object *Variant::asObject() const
{
    return const_cast<Variant *>(this)->asObject();
}

List *Variant::asList()
{
    return valueType == ListType && !isArray ? static_cast<List *>(this) : nullptr;
}

const List *Variant::asList() const
{
    return const_cast<Variant *>(this)->asList();
}

bool Object::is(uint8_t kind, const char *typeName) const
{
    return kind == m_kind && std::strcmp(m_typeName.c_str(), typeName) == 0;
}

Variant *Object::find(std::string_view key) const
{
    for (const Field &field : m_fields) {
        if (field.first == key)
            return field.second.get();
    }
    return nullptr;
}

Object *Object::findObject(std::string_view key) const
{
    Variant *v = find(key);
    return v ? v->asObject() : nullptr;
}

List *Object::findList(std::string_view key) const
{
    Variant *v = find(key);
    return v ? v->asList() : nullptr;
}

bool Object::getString(std::string_view key, std::string &out) const
{
    const Variant *v = find(key);
    // The cast below relies on both tests: the string code without the array flag means a
    // VariantString.
    if (!v || v->valueType != StringType || v->isArray)
        return false;
    out = static_cast<const VariantString *>(v)->value();
    return true;
}

void Object::addField(std::string key, VariantPtr value)
{
    // Duplicate keys are kept. A second field with the same key is still met when iterating, but
    // find() stops at the first.
    m_fields.emplace_back(std::move(key), std::move(value));
}

void List::append(VariantPtr value)
{
    m_elements.push_back(std::move(value));
}

} // namespace bop

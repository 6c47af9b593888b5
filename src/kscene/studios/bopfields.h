// Field access shared by the studio documents: a scalar counts only when it
// is there, of the named type and no array; anything else gives the default.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "kscene/bop/bopvariant.h"
#include "kscene/bop/bopwriter.h"

namespace studios {
namespace bopfields {

template <class T>
T scalarOr(const bop::Object &object, const char *key, T fallback)
{
    const bop::Variant *v = object.find(key);
    if (!v || v->isArray || v->valueType != bop::valueTypeOf<T>)
        return fallback;
    return T(static_cast<const bop::VariantValue<T> *>(v)->value());
}

inline bool isString(const bop::Variant *v) { return v && !v->isArray && v->valueType == bop::StringType; }

inline const std::string *stringField(const bop::Object &object, const char *key)
{
    const bop::Variant *v = object.find(key);
    return isString(v) ? &static_cast<const bop::VariantString *>(v)->value() : nullptr;
}

// Keys only; the caller writes the value.
inline void writeKey(bop::Writer &w, const char *key)
{
    const size_t n = std::strlen(key);
    bop::writeLength(w, n);
    w.stream().write(key, std::streamsize(n));
}

inline void writeUInt32Value(bop::Writer &w, uint32_t value)
{
    char bytes[5] = {'W', char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    w.stream().write(bytes, 5);
}

inline void put(bop::Writer &w, uint8_t tag) { w.stream().put(char(tag)); }

} // namespace bopfields
} // namespace studios

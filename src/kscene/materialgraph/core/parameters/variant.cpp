/*
 * Implements the typed access of the value holders and the functions that create and copy them by
 * kind. Each reader or writer is decided at compile time: it reaches the subclass's get() or set()
 * when the value type matches, and otherwise falls through to the neutral result. Copying goes
 * through the same virtual calls, so it works whatever storage lies behind a holder.
 */
#include "kscene/materialgraph/core/parameters/variant.h"

#include <type_traits>

namespace vyr {

// The branch must be if constexpr: with a plain if, get() would have to convert to float for
// QString or a matrix and would not compile. An int holder with 5 answers 0 here, not 5.
template <typename T> float TypedVariant<T>::toFloat() const
{
    if constexpr (std::is_same_v<T, float>)
        return get();
    return 0.f;
}
template <typename T> int32_t TypedVariant<T>::toInt() const
{
    if constexpr (std::is_same_v<T, int32_t>)
        return get();
    return 0;
}
template <typename T> bool TypedVariant<T>::toBool() const
{
    if constexpr (std::is_same_v<T, bool>)
        return get();
    return false;
}
// The caller picks the fallback, so it can pass a value that marks a kind mismatch.
template <typename T> vyrColor TypedVariant<T>::toColor(const vyrColor &fallback) const
{
    if constexpr (std::is_same_v<T, vyrColor>)
        return get();
    return fallback;
}
template <typename T> vyrMatrix TypedVariant<T>::toMatrix(const vyrMatrix &fallback) const
{
    if constexpr (std::is_same_v<T, vyrMatrix>)
        return get();
    return fallback;
}
template <typename T> QString TypedVariant<T>::toString() const
{
    if constexpr (std::is_same_v<T, QString>)
        return get();
    return QString();
}
template <typename T> void TypedVariant<T>::setFloat(float v)
{
    if constexpr (std::is_same_v<T, float>)
        set(v);
}
template <typename T> void TypedVariant<T>::setInt(int32_t v)
{
    if constexpr (std::is_same_v<T, int32_t>)
        set(v);
}
template <typename T> void TypedVariant<T>::setBool(bool v)
{
    if constexpr (std::is_same_v<T, bool>)
        set(v);
}
template <typename T> void TypedVariant<T>::setColor(const vyrColor &v)
{
    if constexpr (std::is_same_v<T, vyrColor>)
        set(v);
}
template <typename T> void TypedVariant<T>::setMatrix(const vyrMatrix &v)
{
    if constexpr (std::is_same_v<T, vyrMatrix>)
        set(v);
}
template <typename T> void TypedVariant<T>::setString(const QString &v)
{
    if constexpr (std::is_same_v<T, QString>)
        set(v);
}

// The header declares these instantiations extern, so the member bodies exist only here. Another
// value type needs a line in both places, a VariantTraits entry and cases in the switches below.
template class TypedVariant<int32_t>;
template class TypedVariant<float>;
template class TypedVariant<bool>;
template class TypedVariant<QString>;
template class TypedVariant<vyrColor>;
template class TypedVariant<vyrMatrix>;

bool isVariantKind(int32_t kind)
{
    switch (kind) {
    case KindColor: case KindFloat: case KindInt: case KindBool: case KindMatrix: case KindString:
        return true;
    default:
        return false;
    }
}

// The caller owns the result.
Variant *makeValueVariant(int32_t kind)
{
    switch (kind) {
    case KindColor: return new ValueVariant<vyrColor>();
    case KindFloat: return new ValueVariant<float>(0.f);
    case KindInt: return new ValueVariant<int32_t>(0);
    case KindBool: return new ValueVariant<bool>(false);
    case KindMatrix: return new ValueVariant<vyrMatrix>();
    case KindString: return new ValueVariant<QString>();
    default: return nullptr;
    }
}

// The kinds must agree because the setter of a foreign kind would silently drop the value.
bool copyVariantValue(const Variant *from, Variant *to)
{
    if (!from || !to || from->kind() != to->kind())
        return false;
    switch (from->kind()) {
    case KindColor: to->setColor(from->toColor(vyrColor())); return true;
    case KindFloat: to->setFloat(from->toFloat()); return true;
    case KindInt: to->setInt(from->toInt()); return true;
    case KindBool: to->setBool(from->toBool()); return true;
    case KindMatrix: to->setMatrix(from->toMatrix(vyrMatrix())); return true;
    case KindString: to->setString(from->toString()); return true;
    default: return false;
    }
}

// The copy is detached: a PointerVariant source yields a holder with its own value. For a kind
// outside the six, copy is null, which copyVariantValue() tolerates, and null is returned.
Variant *copyVariant(const Variant &source)
{
    Variant *copy = makeValueVariant(source.kind());
    copyVariantValue(&source, copy);
    return copy;
}

} // namespace vyr

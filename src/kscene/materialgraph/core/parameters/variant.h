// Value holders of node parameters. A holder answers and accepts a value of
// one kind; the operations of every other kind do nothing (readers give 0,
// false, an empty string or the value handed in). Values are never
// converted from one kind to another.
#pragma once

#include <cstdint>
#include <functional>

#include <QtCore/QString>

#include "vyrrender/math/vyrmath.h"

namespace vyr {

// The engine type codes of the value kinds.
enum VariantKind : int32_t {
    KindNone = 0,
    KindColor = 1,
    KindFloat = 3,
    KindInt = 6,
    KindBool = 7,
    KindMatrix = 9,
    KindString = 10,
};

class Variant {
public:
    explicit Variant(int32_t kind) : m_kind(kind) {}
    virtual ~Variant() = default;
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;

    int32_t kind() const { return m_kind; }

    virtual float toFloat() const { return 0.f; }
    virtual int32_t toInt() const { return 0; }
    virtual bool toBool() const { return false; }
    virtual vyrColor toColor(const vyrColor &fallback) const { return fallback; }
    virtual vyrMatrix toMatrix(const vyrMatrix &fallback) const { return fallback; }
    virtual QString toString() const { return QString(); }
    virtual void setFloat(float) {}
    virtual void setInt(int32_t) {}
    virtual void setBool(bool) {}
    virtual void setColor(const vyrColor &) {}
    virtual void setMatrix(const vyrMatrix &) {}
    virtual void setString(const QString &) {}

private:
    int32_t m_kind;
};

// What the holders of one value type share: the kind, and how the value is
// read from and written to the base interface.
template <typename T> struct VariantTraits;
template <> struct VariantTraits<int32_t> {
    static constexpr int32_t kind = KindInt;
};
template <> struct VariantTraits<float> {
    static constexpr int32_t kind = KindFloat;
};
template <> struct VariantTraits<bool> {
    static constexpr int32_t kind = KindBool;
};
template <> struct VariantTraits<QString> {
    static constexpr int32_t kind = KindString;
};
template <> struct VariantTraits<vyrColor> {
    static constexpr int32_t kind = KindColor;
};
template <> struct VariantTraits<vyrMatrix> {
    static constexpr int32_t kind = KindMatrix;
};

// A holder of one value type whose storage is left to the subclass; only
// the reader and writer of its own kind act.
template <typename T> class TypedVariant : public Variant {
public:
    TypedVariant() : Variant(VariantTraits<T>::kind) {}

    virtual T get() const = 0;
    virtual void set(const T &value) = 0;

    float toFloat() const override;
    int32_t toInt() const override;
    bool toBool() const override;
    vyrColor toColor(const vyrColor &fallback) const override;
    vyrMatrix toMatrix(const vyrMatrix &fallback) const override;
    QString toString() const override;
    void setFloat(float v) override;
    void setInt(int32_t v) override;
    void setBool(bool v) override;
    void setColor(const vyrColor &v) override;
    void setMatrix(const vyrMatrix &v) override;
    void setString(const QString &v) override;
};

// Owns its value.
template <typename T> class ValueVariant : public TypedVariant<T> {
public:
    ValueVariant() : m_value() {}
    explicit ValueVariant(const T &value) : m_value(value) {}
    T get() const override { return m_value; }
    void set(const T &value) override { m_value = value; }

private:
    T m_value;
};

// Reads and writes a field of a node object, which must outlive it.
template <typename T> class PointerVariant : public TypedVariant<T> {
public:
    explicit PointerVariant(T *field) : m_field(field) {}
    T get() const override { return *m_field; }
    void set(const T &value) override { *m_field = value; }

private:
    T *m_field;
};

// Reads through a getter and writes through a setter of an object.
template <typename T> class FunctorVariant : public TypedVariant<T> {
public:
    FunctorVariant(std::function<T()> getter, std::function<void(const T &)> setter)
        : m_getter(std::move(getter)), m_setter(std::move(setter))
    {
    }
    T get() const override { return m_getter ? m_getter() : T(); }
    void set(const T &value) override
    {
        if (m_setter)
            m_setter(value);
    }

private:
    std::function<T()> m_getter;
    std::function<void(const T &)> m_setter;
};

// A new ValueVariant of the kind holding `source`'s value; null for a kind
// outside the six.
Variant *copyVariant(const Variant &source);
// A new ValueVariant of the kind holding its default; null for other kinds.
Variant *makeValueVariant(int32_t kind);
// Moves the value when both holders exist and are of one kind; answers
// whether it moved.
bool copyVariantValue(const Variant *from, Variant *to);
// True for the six value kinds.
bool isVariantKind(int32_t kind);

extern template class TypedVariant<int32_t>;
extern template class TypedVariant<float>;
extern template class TypedVariant<bool>;
extern template class TypedVariant<QString>;
extern template class TypedVariant<vyrColor>;
extern template class TypedVariant<vyrMatrix>;

} // namespace vyr

// One input of a material-graph node: its identifier, engine type code,
// flag bits, unit, sort order and value holder. Parameters are held by
// shared pointer in the node's table; the node owns the value holder and
// marks the parameter Invalid when it goes, so that pointers kept elsewhere
// see an unusable parameter.
#pragma once

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include "kscene/materialgraph/core/parameters/variant.h"

namespace vyrMaterialGraph {

class ShaderParameterDecl;
class ShaderParameter;
using ShaderParameterPtr = QSharedPointer<ShaderParameter>;

class ShaderParameter {
public:
    enum Flag : int32_t {
        LabelInput = 0x1,
        Bump = 0x2,
        NoBump = 0x4,
        Hidden = 0x10,
        Exposed = 0x20,
        Roughness = 0x40,
        Color = 0x80,
        Specular = 0x100,
        Advanced = 0x200,
        Varying = 0x400,
        InputOnly = 0x800,
        Animatable = 0x1000,
        BumpShader = 0x2000,
        MappingInput = 0x4000,
        MaterialInput = 0x10000,
        ShowSocket = 0x20000,
        EngineBacked = 0x40000,
        Invalid = 0x80000,
        FilePath = 0x100000,
        Text = 0x200000,
        GeometryInput = 0x400000,
        SurfaceInput = 0x800000,
        VolumeInput = 0x1000000,
    };
    enum Unit : int32_t {
        UnitNone = 0,
        UnitMeter = 1,
        UnitPerMeter = 2,
        UnitPerCubicMeter = 3,
        UnitNanometer = 4,
        UnitDegree = 5,
        UnitPixel = 6,
    };
    // Bits of the engine type code.
    enum TypeBits : int32_t {
        TypeArray = 0x8000,
        TypeShaderInput = 0x10000,
        TypeShaderList = 0x18000,
        TypeMappingInput = 0x10015,
    };

    // A holder the parameter made itself goes with it when no node took it.
    ~ShaderParameter();
    ShaderParameter(const ShaderParameter &) = delete;
    ShaderParameter &operator=(const ShaderParameter &) = delete;

    // One entry of an engine shader definition. Without a name, or for an
    // array type, the parameter is Invalid.
    static ShaderParameterPtr fromEngineParameter(int32_t type, const char *engineName, const char *help,
                                                  int32_t order);
    static ShaderParameterPtr create(const ShaderParameterDecl &decl);
    // An input that only takes edges: no value holder.
    static ShaderParameterPtr createVarArgs(const QString &identifier, const QString &label, int32_t order,
                                            int32_t type);
    // A parameter over a holder the node supplies; Invalid without one.
    static ShaderParameterPtr createBound(const QString &identifier, const QString &label, int32_t order,
                                          vyr::Variant *holder);

    // The type code without the array and shader-input bits.
    static int32_t valueKind(int32_t type) { return type & ~(TypeArray | TypeShaderInput); }

    const QString &name() const { return m_identifier; }
    const QString &label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    const QString &toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip) { m_toolTip = toolTip; }
    const QByteArray &help() const { return m_help; }
    // Empty for an invalid parameter and when it equals the identifier.
    QByteArray engineName() const;
    const QVariant &attached() const { return m_attached; }
    void setAttached(const QVariant &value) { m_attached = value; }
    int32_t unit() const { return m_unit; }
    // A node whose size switches between scene lengths and pixels.
    void setUnit(int32_t unit) { m_unit = unit; }
    int32_t type() const { return m_type; }
    int32_t order() const { return m_order; }
    int32_t flags() const { return m_flags; }
    bool hasFlag(int32_t flag) const { return (m_flags & flag) != 0; }
    bool isValid() const { return !hasFlag(Invalid); }
    // Plain bit changes: only construction drops a socket without Varying,
    // so the flags of a configuration row stand as the row gives them.
    void addFlags(int32_t flags);
    void removeFlags(int32_t flags);

    vyr::Variant *value() const { return m_value; }
    // Deletes the holder (the node's, when it goes) and marks the
    // parameter Invalid.
    void invalidate(bool deleteHolder);

    // The holder's value as text; empty without holder.
    QString toString() const;
    // The colour is given as a colour temperature ("-kelvin-").
    bool isKelvin() const;
    // Read from the help text; false unless valid and of the right kind.
    bool intLimits(int32_t &min, int32_t &max) const;
    bool floatLimits(float &min, float &max) const;
    bool intRange(int32_t &min, int32_t &max) const;
    bool floatRange(float &min, float &max) const;

private:
    ShaderParameter() = default;
    void normalise();
    // The holder of the type's kind with its starting value; false (and
    // Invalid) for kinds that hold no value.
    bool createHolder();

    vyr::Variant *m_value = nullptr;
    bool m_ownsValue = false;
    QByteArray m_help;
    QString m_identifier;
    QString m_label;
    QString m_toolTip;
    QByteArray m_engineName;
    QVariant m_attached;
    int32_t m_unit = UnitNone;
    int32_t m_type = 0;
    int32_t m_order = 0;
    int32_t m_flags = 0;
};

} // namespace vyrMaterialGraph

// A declaration of a node parameter, built and copied by value; every
// setter returns the declaration so that calls chain.
#pragma once

#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vyr {
class Variant;
}

namespace vyrMaterialGraph {

class ShaderParameterDecl {
public:
    ShaderParameterDecl() = default;
    ShaderParameterDecl(const QString &identifier, const QString &label);

    ShaderParameterDecl &setNames(const QString &identifier, const QString &label);
    ShaderParameterDecl &setOrder(int32_t order);
    ShaderParameterDecl &setUnit(int32_t unit);
    ShaderParameterDecl &setType(int32_t type);
    ShaderParameterDecl &setHelp(const QByteArray &help);
    // Also makes the parameter engine-backed.
    ShaderParameterDecl &setEngineName(const QByteArray &engineName);
    ShaderParameterDecl &setToolTip(const QString &toolTip);
    // Binds a holder the node owns and takes its kind as the type; none
    // makes the declaration Invalid.
    ShaderParameterDecl &setVariant(vyr::Variant *holder);
    ShaderParameterDecl &setVarying();
    ShaderParameterDecl &setAnimatable();
    ShaderParameterDecl &setEngineBacked();
    ShaderParameterDecl &setBump();
    ShaderParameterDecl &addFlags(int32_t flags);
    ShaderParameterDecl &removeFlags(int32_t flags);
    ShaderParameterDecl copy() const { return *this; }

    bool hasOrder = false;
    int32_t order = 0;
    int32_t type = 0;
    QByteArray help;
    QByteArray engineName;
    int32_t unit = 0;
    int32_t flags = 0;
    QString identifier;
    QString label;
    QString toolTip;
    vyr::Variant *bound = nullptr;
};

} // namespace vyrMaterialGraph

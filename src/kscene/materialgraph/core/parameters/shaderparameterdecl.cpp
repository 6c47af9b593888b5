/*
 * Collects the settings of a node parameter in public fields that ShaderParameter::create() takes
 * as its input. Setters overwrite their field, so the last call wins, while flag calls add bits to
 * one shared mask. setEngineName() and setVariant() also touch a second field, which makes their
 * place in a chain matter.
 */
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"

#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "kscene/materialgraph/core/parameters/variant.h"

namespace vyrMaterialGraph {

ShaderParameterDecl::ShaderParameterDecl(const QString &identifier_, const QString &label_)
    : identifier(identifier_), label(label_)
{
}

ShaderParameterDecl &ShaderParameterDecl::setNames(const QString &identifier_, const QString &label_)
{
    identifier = identifier_;
    label = label_;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::setOrder(int32_t order_)
{
    order = order_;
    // Tells an explicitly chosen order of 0 from the default 0 of a declaration that never set
    // one.
    hasOrder = true;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::setUnit(int32_t unit_)
{
    unit = unit_;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::setType(int32_t type_)
{
    type = type_;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::setHelp(const QByteArray &help_)
{
    help = help_;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::setEngineName(const QByteArray &engineName_)
{
    engineName = engineName_;
    flags |= ShaderParameter::EngineBacked;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::setToolTip(const QString &toolTip_)
{
    toolTip = toolTip_;
    return *this;
}
// The holder is stored as a bare pointer and must outlive its use. A setType() later in the chain
// replaces the kind taken here.
ShaderParameterDecl &ShaderParameterDecl::setVariant(vyr::Variant *holder)
{
    bound = holder;
    if (holder)
        type = holder->kind();
    else
        flags |= ShaderParameter::Invalid;
    return *this;
}
// Flags accumulate: setVarying().setAnimatable() on a fresh declaration gives 0x400 | 0x1000 =
// 0x1400.
ShaderParameterDecl &ShaderParameterDecl::setVarying() { return addFlags(ShaderParameter::Varying); }
ShaderParameterDecl &ShaderParameterDecl::setAnimatable() { return addFlags(ShaderParameter::Animatable); }
ShaderParameterDecl &ShaderParameterDecl::setEngineBacked() { return addFlags(ShaderParameter::EngineBacked); }
ShaderParameterDecl &ShaderParameterDecl::setBump() { return addFlags(ShaderParameter::Bump); }
ShaderParameterDecl &ShaderParameterDecl::addFlags(int32_t f)
{
    flags |= f;
    return *this;
}
ShaderParameterDecl &ShaderParameterDecl::removeFlags(int32_t f)
{
    flags &= ~f;
    return *this;
}

} // namespace vyrMaterialGraph

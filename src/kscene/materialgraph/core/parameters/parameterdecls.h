#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "kscene/materialgraph/core/parameters/variant.h"

namespace vyrMaterialGraph {

// A holder that reads and writes *p in place.
template <typename T> vyr::PointerVariant<T> *field(T *p) { return new vyr::PointerVariant<T>(p); }

// Appends a parameter bound to holder; the reference lets the caller go on
// setting it up.
inline ShaderParameterDecl &appendParameter(QList<ShaderParameterDecl> &decls, const char *id, const QString &label,
                                            vyr::Variant *holder)
{
    decls.append(ShaderParameterDecl(QLatin1String(id), label).setVariant(holder));
    return decls.last();
}

} // namespace vyrMaterialGraph

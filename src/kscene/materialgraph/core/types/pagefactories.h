// The property pages of the node types. The pages live above this layer:
// the property-page library installs the generic page and the call that
// hands a new page its context, and registers the pages of particular
// types by name; a type's own descriptor factory comes first. Without an
// installation no node has a page.
#pragma once

#include <QtCore/QString>

#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

namespace vyrMaterialGraph {

class KPropertiesContext;
class KShaderProperties;

namespace pagefactories {

using ContextSetter = void (*)(KShaderProperties *page, const KPropertiesContext &context);

// Both may be null (the pages go again).
void install(PageFactory generic, ContextSetter setContext);
bool isInstalled();
// A type name's own page; a null factory removes it.
void registerPage(const QString &typeName, PageFactory factory);
// The descriptor's factory, else the one registered for the type's name,
// else the generic page; null when none.
PageFactory factoryFor(const KShaderType *type);
// The type's page for the node with the context set, or null; the node's
// createPropertiesPage decides beforehand whether the context gets one.
KShaderProperties *makePage(KShaderNode *node, const KPropertiesContext &context);

} // namespace pagefactories
} // namespace vyrMaterialGraph

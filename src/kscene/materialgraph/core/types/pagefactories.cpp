/*
 * Holds one program-wide table of functions that make property pages, and uses it to build the
 * page for a node. Only function pointers are stored, so this code needs no knowledge of the page
 * classes. A page is made by the chosen factory first and given its context second.
 */
#include "kscene/materialgraph/core/types/pagefactories.h"

#include <QtCore/QHash>

#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/kshadertype.h"

namespace vyrMaterialGraph {
namespace pagefactories {

namespace {

// Written while the program sets up its pages, read on the GUI thread.
struct Registry {
    PageFactory generic = nullptr;
    ContextSetter setContext = nullptr;
    QHash<QString, PageFactory> byName;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void install(PageFactory generic, ContextSetter setContext)
{
    // Pages registered by name outlive a call with nulls, but makePage then returns null for want
    // of a setter.
    registry().generic = generic;
    registry().setContext = setContext;
}

bool isInstalled() { return registry().generic && registry().setContext; }

void registerPage(const QString &typeName, PageFactory factory)
{
    if (factory)
        registry().byName.insert(typeName, factory);
    else
        registry().byName.remove(typeName);
}

PageFactory factoryFor(const KShaderType *type)
{
    if (!type)
        return registry().generic;
    if (type->pageFactory())
        return type->pageFactory();
    return registry().byName.value(type->name(), registry().generic);
}

KShaderProperties *makePage(KShaderNode *node, const KPropertiesContext &context)
{
    // A null node gets no page, although factoryFor answers a null type with the generic factory.
    const PageFactory factory = node ? factoryFor(node->type()) : nullptr;
    if (!factory || !registry().setContext)
        return nullptr;
    KShaderProperties *page = factory(node);
    if (page)
        registry().setContext(page, context);
    return page;
}

} // namespace pagefactories
} // namespace vyrMaterialGraph

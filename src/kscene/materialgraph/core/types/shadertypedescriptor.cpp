/*
 * Supplies the starting descriptors for the catalogue, one function per kind of entry. Each passes
 * its category, flags and node factory to a shared helper, and the caller then adjusts single
 * fields of the returned value. The node factory chosen here decides which class the graph creates
 * for the type, unless the entry replaces it.
 */
#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexture2dnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexture3dnode.h"
#include "kscene/materialgraph/core/types/knodecategory.h"

namespace vyrMaterialGraph {

namespace {

// Material roots, surfaces and procedural textures have node classes of
// their own; the rest are plain nodes until their typed classes come.
// Entries that name a typed class the graph does not have yet keep a null
// factory. Pages live with the editors, which register none yet.
ShaderTypeDescriptor make(const QString &name, const char *label, int32_t category, int32_t subcategory,
                          int32_t flags, NodeFactory node)
{
    // Fields not set below keep their defaults: an output type of 0 is read from the engine's
    // definition later, and there is no page factory, parameter table or alias list until the
    // entry adds one.
    ShaderTypeDescriptor d;
    d.flags = flags;
    d.category = category;
    d.subcategory = subcategory;
    d.name = name;
    // Only the pointer is kept, so the text must outlive the descriptor; string literals do.
    d.label = label;
    d.nodeFactory = node;
    return d;
}

} // namespace

ShaderTypeDescriptor materialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryNone, 0, &KSurfaceNode::create);
}
ShaderTypeDescriptor basicMaterialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryBasic, 0, &KSurfaceNode::create);
}
ShaderTypeDescriptor specialMaterialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategorySpecial, 0, &KSurfaceNode::create);
}
ShaderTypeDescriptor advancedMaterialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryAdvanced, 0, &KSurfaceNode::create);
}
ShaderTypeDescriptor lightSourceDescriptor(const QString &name, const char *label)
{
    // Light sources are filed under materials but get the plain node, not the surface node of the
    // other material kinds.
    return make(name, label, CategoryMaterials, SubcategoryLightSources, 0, &KShaderNode::create);
}
ShaderTypeDescriptor texture3DDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryTextures, Subcategory3DTextures, 0, &KTexture3DNode::create);
}
ShaderTypeDescriptor imageTextureDescriptor(const QString &name, const char *label)
{
    // Image textures also use the plain node, unlike the 2D and 3D textures.
    return make(name, label, CategoryTextures, SubcategoryImageTextures, 0, &KShaderNode::create);
}
ShaderTypeDescriptor texture2DDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryTextures, Subcategory2DTextures, 0, &KTexture2DNode::create);
}
ShaderTypeDescriptor legacyTexture2DDescriptor(const QString &name, const char *label)
{
    // Hidden types are passed over by the model's walk, so they stay out of the lists and menus
    // built from it.
    return make(name, label, CategoryTextures, SubcategoryLegacy, TypeHidden, &KShaderNode::create);
}
ShaderTypeDescriptor utilityDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryUtilities, SubcategoryNone, 0, &KShaderNode::create);
}
ShaderTypeDescriptor animationDescriptor(const QString &name, const char *label)
{
    // An entry that needs more flags must add to this one, not assign over it: with TypeNoBump the
    // value becomes 0x20 | 0x800 = 0x820.
    return make(name, label, CategoryAnimation, SubcategoryNone, TypeAnimation, &KShaderNode::create);
}
ShaderTypeDescriptor geometryDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryGeometry, SubcategoryNone, 0, &KShaderNode::create);
}
ShaderTypeDescriptor rootDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryRoot, SubcategoryNone, TypePseudo, &KMaterialNode::create);
}
ShaderTypeDescriptor labelCompositeDescriptor(const QString &name, const char *label)
{
    // Shares the node class and the pseudo flag with the root descriptor; only the category tells
    // the two apart.
    return make(name, label, CategoryLabelComposite, SubcategoryNone, TypePseudo, &KMaterialNode::create);
}

} // namespace vyrMaterialGraph

#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/knodecategory.h"

namespace vyrMaterialGraph {

namespace {

// The node classes of surfaces, textures, animations, geometry shaders and
// material roots are not part of the graph yet: their kinds start without a
// node factory, so no node is made for them. Pages live with the editors,
// which register none yet.
ShaderTypeDescriptor make(const QString &name, const char *label, int32_t category, int32_t subcategory,
                          int32_t flags, NodeFactory node)
{
    ShaderTypeDescriptor d;
    d.flags = flags;
    d.category = category;
    d.subcategory = subcategory;
    d.name = name;
    d.label = label;
    d.nodeFactory = node;
    return d;
}

} // namespace

ShaderTypeDescriptor materialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryNone, 0, nullptr);
}
ShaderTypeDescriptor basicMaterialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryBasic, 0, nullptr);
}
ShaderTypeDescriptor specialMaterialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategorySpecial, 0, nullptr);
}
ShaderTypeDescriptor advancedMaterialDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryAdvanced, 0, nullptr);
}
ShaderTypeDescriptor lightSourceDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryMaterials, SubcategoryLightSources, 0, &KShaderNode::create);
}
ShaderTypeDescriptor texture3DDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryTextures, Subcategory3DTextures, 0, nullptr);
}
ShaderTypeDescriptor imageTextureDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryTextures, SubcategoryImageTextures, 0, nullptr);
}
ShaderTypeDescriptor texture2DDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryTextures, Subcategory2DTextures, 0, nullptr);
}
ShaderTypeDescriptor legacyTexture2DDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryTextures, SubcategoryLegacy, TypeHidden, nullptr);
}
ShaderTypeDescriptor utilityDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryUtilities, SubcategoryNone, 0, &KShaderNode::create);
}
ShaderTypeDescriptor animationDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryAnimation, SubcategoryNone, TypeAnimation, nullptr);
}
ShaderTypeDescriptor geometryDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryGeometry, SubcategoryNone, 0, nullptr);
}
ShaderTypeDescriptor rootDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryRoot, SubcategoryNone, TypePseudo, nullptr);
}
ShaderTypeDescriptor labelCompositeDescriptor(const QString &name, const char *label)
{
    return make(name, label, CategoryLabelComposite, SubcategoryNone, TypePseudo, nullptr);
}

} // namespace vyrMaterialGraph

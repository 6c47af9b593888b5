// One kind of graph node: an engine shader such as "vyr_diffuse", or one of
// the program's pseudo types ("__root", "__label_composite"). Built once by
// the type model from a descriptor; immutable afterwards but for its icon
// cache. Nodes hold plain pointers to their type.
#pragma once

#include <cstdint>

#include <QtCore/QString>
#include <QtGui/QPixmap>

#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "kscene/materialgraph/core/types/knodecategory.h"
#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

struct vyrScene;

namespace vyrMaterialGraph {

class KShaderType {
public:
    // An output type of 0 on an engine type is read from the scene's
    // definition of the name (none: a debug line, and it stays 0).
    KShaderType(const ShaderTypeDescriptor &descriptor, vyrScene *scene);
    KShaderType(const KShaderType &) = delete;
    KShaderType &operator=(const KShaderType &) = delete;

    const QString &name() const { return m_name; }
    const QString &label() const { return m_label; }
    KNodeCategory category() const { return KNodeCategory(m_category, m_subcategory); }
    uint32_t flags() const { return m_flags; }
    int32_t outputType() const { return m_outputType; }
    const ShaderParameterInfo *parameterInfo() const { return m_parameterInfo; }
    PageFactory pageFactory() const { return m_pageFactory; }
    NodeFactory nodeFactory() const { return m_nodeFactory; }
    const char *const *aliases() const { return m_aliases; }

    bool isBumpSource() const { return m_flags & TypeBumpSource; }
    bool isLabelShader() const { return m_flags & TypeLabelShader; }
    bool isMappingSource() const { return m_flags & TypeMappingSource; }
    bool isLabelMaterial() const { return (m_flags & TypeLabelMaterial) || m_category == CategoryLabelComposite; }
    bool isAnimation() const { return m_flags & TypeAnimation; }
    bool isAnimationNode() const { return (m_flags & TypeAnimation) && (m_flags & TypeAnimationNode); }
    bool isHidden() const { return m_flags & TypeHidden; }
    bool isEngineType() const { return !(m_flags & TypePseudo); }
    bool hasNoBump() const { return m_flags & TypeNoBump; }
    bool hasNoOpacity() const { return m_flags & TypeNoOpacity; }

    bool isMaterial() const { return m_category == CategoryMaterials; }
    bool isGeometry() const { return m_category == CategoryGeometry; }
    bool isRoot() const { return m_category == CategoryRoot; }
    bool isLabelComposite() const { return m_category == CategoryLabelComposite; }
    bool isCategory(int32_t code) const { return m_category == code; }

    // Loaded on the first call; empty for root types.
    QPixmap icon() const;

    // A node of the type in the graph with its parameters declared; null
    // without a graph or when neither the type nor the registry
    // (nodefactories) has a node factory for it.
    KShaderNode *createNode(KShaderGraph *graph) const;

    // Whether this type's output may feed the parameter of a node of the
    // target type.
    bool canFeed(const KShaderType &target, const ShaderParameter &parameter) const;

    // Engine names only.
    bool operator==(const KShaderType &o) const { return m_name == o.m_name; }
    bool operator!=(const KShaderType &o) const { return m_name != o.m_name; }

private:
    int32_t m_category;
    int32_t m_subcategory;
    uint32_t m_flags;
    int32_t m_outputType;
    QString m_name;
    QString m_label;
    mutable QPixmap m_icon;
    NodeFactory m_nodeFactory;
    PageFactory m_pageFactory;
    const ShaderParameterInfo *m_parameterInfo;
    const char *const *m_aliases;
};

} // namespace vyrMaterialGraph

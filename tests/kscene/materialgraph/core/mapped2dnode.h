// A node that owns a 2D texture mapping, as the texture node types do: it
// declares the mapping's parameters before the engine's and answers the
// mapping. Made on an engine shader type whose table holds the uv entries.
#pragma once

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"

namespace materialgraphtest {

class Mapped2DNode : public vyrMaterialGraph::KShaderNode {
public:
    Mapped2DNode(vyrMaterialGraph::KShaderGraph *graph, const vyrMaterialGraph::KShaderType *type, int options)
        : KShaderNode(graph, type), m_mapping(this, options)
    {
    }
    vyrMaterialGraph::KMapping *mapping() const override { return &m_mapping; }
    vyrMaterialGraph::KMapping2D &mapping2d() { return m_mapping; }
    void declareParameters() override
    {
        QList<vyrMaterialGraph::ShaderParameterDecl> decls;
        m_mapping.declareParameters(decls);
        addParameters(decls);
        KShaderNode::declareParameters();
    }

    // A node of the type with its engine shader, or null.
    static Mapped2DNode *make(vyrMaterialGraph::KShaderGraph *graph, const QString &typeName, int options)
    {
        const vyrMaterialGraph::KShaderType *type =
            graph && graph->shaderTypeModel() ? graph->shaderTypeModel()->typeByName(typeName) : nullptr;
        if (!type)
            return nullptr;
        auto *node = new Mapped2DNode(graph, type, options);
        node->declareParameters();
        if (!node->initFromType(vyrMaterialGraph::ShaderNodeDescriptor(typeName))) {
            graph->deleteNode(node->id());
            return nullptr;
        }
        return node;
    }

private:
    mutable vyrMaterialGraph::KMapping2D m_mapping;
};

} // namespace materialgraphtest

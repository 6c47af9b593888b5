// The image texture node as far as drops need it, until the texture node
// types are built: a node of "__texture" that keeps its image file in the
// engine's "texture" entry. Registered for the type while a test lives.
#pragma once

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/nodefactories.h"

namespace materialgraphtest {

class FileTextureNode : public vyrMaterialGraph::KShaderNode {
public:
    using KShaderNode::KShaderNode;
    QString textureFile() const override
    {
        const vyrMaterialGraph::ShaderParameterPtr p = parameter(QStringLiteral("texture"));
        return p ? p->toString() : QString();
    }
    bool setTextureFile(const QString &file) override
    {
        const vyrMaterialGraph::ShaderParameterPtr p = parameter(QStringLiteral("texture"));
        if (!p || !p->value())
            return false;
        p->value()->setString(file);
        return true;
    }
    static vyrMaterialGraph::KShaderNode *create(vyrMaterialGraph::KShaderGraph *graph,
                                                 const vyrMaterialGraph::KShaderType *type)
    {
        return new FileTextureNode(graph, type);
    }
};

struct FileTextureNodeType {
    FileTextureNodeType() { vyrMaterialGraph::nodefactories::registerNode(QStringLiteral("__texture"), &FileTextureNode::create); }
    ~FileTextureNodeType() { vyrMaterialGraph::nodefactories::registerNode(QStringLiteral("__texture"), nullptr); }
};

} // namespace materialgraphtest

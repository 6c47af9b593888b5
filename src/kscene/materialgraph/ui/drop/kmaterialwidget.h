// The name and icon of the material plugged into a material input: a
// click opens its page (or makes a node when none is plugged in), the
// context menu is the parameter's socket menu.
#pragma once

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrMaterialGraph {

class KShaderNode;

class KMaterialWidget : public KToolButton {
    Q_OBJECT
public:
    KMaterialWidget(KShaderNode *node, QWidget *parent = nullptr);
    void setParameter(const QString &name);
    void refresh();
    const ShaderParameterPtr &parameter() const { return m_parameter; }

signals:
    void showNode(vyrMaterialGraph::NodeId id);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    KShaderNode *m_node;
    ShaderParameterPtr m_parameter;
};

} // namespace vyrMaterialGraph

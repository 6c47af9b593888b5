// The icon of the node plugged into a texturable parameter, beside the
// parameter's editor: a click opens that node's page (or makes a texture
// node when none is plugged in), the context menu is the parameter's
// socket menu, and a drag takes the texture to another parameter.
#pragma once

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrMaterialGraph {

class KShaderNode;

// The parts the icon and the material chooser share.
namespace inputbutton {
// The node feeding the parameter, or null.
KShaderNode *feedingNode(KShaderNode *node, const ShaderParameterPtr &parameter);
// The feeding node's id, or a new texture node's (the user picks its file).
NodeId clickTarget(KShaderNode *node, const ShaderParameterPtr &parameter, QWidget *owner);
const QIcon &ribbonIcon();
} // namespace inputbutton

class KTextureIcon : public KToolButton {
    Q_OBJECT
public:
    KTextureIcon(KShaderNode *node, QWidget *parent = nullptr);
    void setParameter(const QString &name);
    void refresh();
    const ShaderParameterPtr &parameter() const { return m_parameter; }

signals:
    void showNode(vyrMaterialGraph::NodeId id);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void clickedHandler();

    KShaderNode *m_node;
    ShaderParameterPtr m_parameter;
    QPoint m_pressPosition;
};

} // namespace vyrMaterialGraph

// A button beside a parameter's editor that stands for the node plugged
// into that parameter: a click opens the node's page (or makes a texture
// node when none is plugged in, the user picking its file), the context
// menu is the parameter's socket menu. The texture icon and the material
// chooser are made on it; a further kind sets its look in refresh().
#pragma once

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrMaterialGraph {

class KShaderNode;

class KInputButton : public KToolButton {
    Q_OBJECT
public:
    // The button's object name is the parameter's name followed by
    // nameSuffix (".texture", ".material").
    KInputButton(KShaderNode *node, int style, QString nameSuffix, QWidget *parent = nullptr);
    void setParameter(const QString &name);
    virtual void refresh() = 0;
    const ShaderParameterPtr &parameter() const { return m_parameter; }

    // The node feeding the parameter, or null.
    KShaderNode *feedingNode() const;
    static const QIcon &ribbonIcon();

signals:
    void showNode(vyrMaterialGraph::NodeId id);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

    KShaderNode *m_node;
    ShaderParameterPtr m_parameter;

private:
    void clickedHandler();

    QString m_nameSuffix;
};

} // namespace vyrMaterialGraph

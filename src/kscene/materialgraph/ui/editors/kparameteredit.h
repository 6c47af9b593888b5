// The base of the editors of one node parameter. An editor writes a new
// value straight into the parameter's holder and emits valueChanged (the
// page turns that into an undoable change); pull re-reads the parameter,
// refreshes the texture icon or material chooser beside it and hands the
// input state to updateEdit. Textures, shader types and materials dropped
// on an editor go to the node's parameter.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

class QLabel;

namespace vyrMaterialGraph {

class KMaterialWidget;
class KShaderEdge;
class KShaderNode;
class KTextureIcon;

// The type code without the texture-kind bits.
inline int32_t parameterBaseType(const ShaderParameterPtr &p)
{
    return p ? (p->type() & ~ShaderParameter::TypeShaderList) : 0;
}

class KParameterEdit : public QWidget {
    Q_OBJECT
public:
    // The label, when given, stays its creator's (Qt parenting releases it).
    KParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label = nullptr,
                   QWidget *parent = nullptr);
    ~KParameterEdit() override;

    // Made on first use, showing the display label, unless one was given.
    QLabel *label();
    // Made on first use; null for an invalid parameter.
    KTextureIcon *textureIcon();
    KMaterialWidget *materialWidget();
    bool showsTextureIcon(const KShaderEdge *edge) const;

    KShaderNode *node() const { return m_node; }
    const ShaderParameterPtr &parameter() const { return m_parameter; }
    bool hasLabel() const { return !m_label.isNull(); }

    // With true when an enabled edge feeds the parameter.
    virtual void updateEdit(bool inputConnected) {}

signals:
    void showNode(vyrMaterialGraph::NodeId nodeId);
    void valueChanged();

public slots:
    void pull();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The holder, or null.
    vyr::Variant *holder() const { return m_parameter ? m_parameter->value() : nullptr; }
    // Writes a float into the holder and tells the page.
    void pushFloat(float value);
    QString displayLabel() const { return m_parameter ? m_parameter->label() : QString(); }

    ShaderParameterPtr m_parameter;
    KShaderNode *m_node;

private:
    QPointer<KTextureIcon> m_textureIcon;
    QPointer<KMaterialWidget> m_materialWidget;
    QPointer<QLabel> m_label;
};

} // namespace vyrMaterialGraph

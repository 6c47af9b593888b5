/*
 * Carries a single shader parameter between its node and a widget, leaving the value controls to
 * subclasses. pull() looks up the edge feeding the parameter, refreshes the icon or chooser if a
 * subclass asked for one, and ends in updateEdit. The label, icon and chooser are made on first
 * request and held by QPointer, so one deleted elsewhere reads as null. Drag events are judged by
 * a KGraphDropHandler made for the node and parameter name.
 */
#include "kscene/materialgraph/ui/editors/kparameteredit.h"

#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QLabel>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "kscene/materialgraph/ui/drop/kmaterialwidget.h"
#include "kscene/materialgraph/ui/drop/ktextureicon.h"

namespace vyrMaterialGraph {

KParameterEdit::KParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label,
                               QWidget *parent)
    : QWidget(parent), m_parameter(parameter), m_node(node), m_label(label)
{
    // An invalid parameter leaves the editor without tooltip and closed to drops.
    if (!m_parameter || !m_parameter->isValid())
        return;
    const QString description = m_parameter->toolTip();
    if (!description.isEmpty())
        setToolTip(tr("<b>%1</b><br>%2").arg(m_parameter->label(), description));
    setAcceptDrops(true);
}

// The icon and chooser have no parent until a layout takes them; the ones
// left without one go here.
KParameterEdit::~KParameterEdit()
{
    if (m_textureIcon && !m_textureIcon->parent())
        delete m_textureIcon.data();
    if (m_materialWidget && !m_materialWidget->parent())
        delete m_materialWidget.data();
}

QLabel *KParameterEdit::label()
{
    if (!m_label)
        m_label = new QLabel(displayLabel(), this);
    return m_label.data();
}

KTextureIcon *KParameterEdit::textureIcon()
{
    if (!m_textureIcon && m_parameter && m_parameter->isValid()) {
        m_textureIcon = new KTextureIcon(m_node, nullptr);
        m_textureIcon->setParameter(m_parameter->name());
        connect(m_textureIcon, &KTextureIcon::showNode, this, &KParameterEdit::showNode);
    }
    return m_textureIcon.data();
}

KMaterialWidget *KParameterEdit::materialWidget()
{
    if (!m_materialWidget && m_parameter && m_parameter->isValid()) {
        m_materialWidget = new KMaterialWidget(m_node, nullptr);
        m_materialWidget->setParameter(m_parameter->name());
        connect(m_materialWidget, &KMaterialWidget::showNode, this, &KParameterEdit::showNode);
    }
    return m_materialWidget.data();
}

// An existing edge shows the icon even if the parameter is not flagged Varying, so a connection
// stays visible.
bool KParameterEdit::showsTextureIcon(const KShaderEdge *edge) const
{
    return (m_parameter && m_parameter->hasFlag(ShaderParameter::Varying)) || edge;
}

// valueChanged is emitted even when there is no holder to write to.
void KParameterEdit::pushFloat(float value)
{
    if (vyr::Variant *v = holder())
        v->setFloat(value);
    emit valueChanged();
}

void KParameterEdit::pull()
{
    const KShaderEdge *edge =
        m_node && m_parameter ? m_node->inputEdge(m_parameter->name(), -1) : nullptr;
    // Tests the member rather than calling textureIcon(), which would create an icon for editors
    // that do not use one.
    if (m_textureIcon) {
        m_textureIcon->refresh();
        m_textureIcon->setVisible(showsTextureIcon(edge));
    }
    if (m_materialWidget) {
        m_materialWidget->refresh();
        m_materialWidget->setVisible(showsTextureIcon(edge));
    }
    // A disabled edge still shows the icon above but counts as not connected here, so the subclass
    // can leave its value editable.
    updateEdit(edge && edge->isEnabled());
}

void KParameterEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_node && m_parameter &&
        KGraphDropHandler(m_node, m_parameter->name()).canDrop(event->mimeData(), event->dropAction()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Asked again on each move, because the drop action can change during the drag, for instance with
// a modifier key.
void KParameterEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_node && m_parameter &&
        KGraphDropHandler(m_node, m_parameter->name()).canDrop(event->mimeData(), event->dropAction()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KParameterEdit::dropEvent(QDropEvent *event)
{
    if (m_node && m_parameter &&
        KGraphDropHandler(m_node, m_parameter->name()).drop(event->mimeData(), event->dropAction()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace vyrMaterialGraph

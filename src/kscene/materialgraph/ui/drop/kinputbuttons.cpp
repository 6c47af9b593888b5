/*
 * Buttons that show and change what is plugged into a node's parameter. setParameter resolves the
 * name and calls the subclass's refresh to set the look. The feeding node is asked of the graph
 * each time instead of being stored, so clicks, drags and refreshes see the current connection.
 * Both opening a node and making one end in the showNode signal.
 */
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <utility>

#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "kscene/materialgraph/ui/drop/kmaterialwidget.h"
#include "kscene/materialgraph/ui/drop/ktextureicon.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"

namespace vyrMaterialGraph {

// ---- input button

KInputButton::KInputButton(KShaderNode *node, int style, QString nameSuffix, QWidget *parent)
    : KToolButton(style, parent), m_node(node), m_nameSuffix(std::move(nameSuffix))
{
    connect(this, &QToolButton::clicked, this, &KInputButton::clickedHandler);
}

void KInputButton::setParameter(const QString &name)
{
    // An unknown name or null node gives a null parameter; the object name then stays, but refresh
    // still runs so that the look follows.
    m_parameter = m_node ? m_node->parameter(name) : ShaderParameterPtr();
    if (m_parameter)
        setObjectName(m_parameter->name() + m_nameSuffix);
    refresh();
}

KShaderNode *KInputButton::feedingNode() const
{
    if (!m_node || !m_parameter || !m_parameter->isValid())
        return nullptr;
    return m_node->inputNode(m_parameter->name(), -1);
}

const QIcon &KInputButton::ribbonIcon()
{
    // The resources must be set up before the first call builds the static icon from its ":/"
    // path; later calls reuse that icon.
    initMaterialGraphUiResources();
    static const QIcon icon(QStringLiteral(":/ui/materialgraph/texture_ribbon_icon"));
    return icon;
}

void KInputButton::clickedHandler()
{
    if (KShaderNode *feeding = feedingNode()) {
        emit showNode(feeding->id());
        return;
    }
    if (!m_node || !m_node->graph() || !m_parameter)
        return;
    ShaderNodeDescriptor spec(QStringLiteral("__texture"));
    spec.setTarget(m_node->id(), m_parameter->name()).setUserData(this);
    emit showNode(m_node->graph()->createNode(spec));
}

void KInputButton::contextMenuEvent(QContextMenuEvent *event)
{
    const NodeId id =
        m_node && m_parameter ? m_node->showParameterMenu(m_parameter, event->globalPos(), this) : NodeId();
    // An invalid id means that the menu left no node to show.
    if (id.isValid())
        emit showNode(id);
}

// ---- texture icon

KTextureIcon::KTextureIcon(KShaderNode *node, QWidget *parent)
    : KInputButton(node, 0, QStringLiteral(".texture"), parent)
{
    setIconOnlyMode(true);
}

void KTextureIcon::refresh()
{
    const KShaderNode *feeding = feedingNode();
    QToolButton::setIcon(feeding ? QIcon(feeding->icon()) : ribbonIcon());
}

void KTextureIcon::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton) {
        m_pressPosition = event->pos();
        event->accept();
    }
    KToolButton::mousePressEvent(event);
}

void KTextureIcon::mouseMoveEvent(QMouseEvent *event)
{
    KShaderNode *feeding = feedingNode();
    // The distance is the sum of both axes: with a threshold of 10, a move of 6 right and 4 down
    // starts a drag, 6 and 3 does not.
    if (event->buttons() != Qt::LeftButton ||
        (event->pos() - m_pressPosition).manhattanLength() < QApplication::startDragDistance() || !feeding) {
        KToolButton::mouseMoveEvent(event);
        return;
    }
    // The drag takes over the mouse, so the button is raised here instead of waiting for a
    // release.
    setDown(false);
    auto *drag = new QDrag(this);
    // A feeding node implies a parameter, so m_parameter is not null. The temporary handler lives
    // until the drag has ended.
    KGraphDropHandler(m_node, m_parameter->name()).startTextureDrag(drag, event->modifiers(), feeding->id());
}

// ---- material widget

KMaterialWidget::KMaterialWidget(KShaderNode *node, QWidget *parent)
    : KInputButton(node, 1, QStringLiteral(".material"), parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFixedWidth(140);
}

void KMaterialWidget::refresh()
{
    const KShaderNode *feeding = feedingNode();
    if (!feeding) {
        QToolButton::setIcon(ribbonIcon());
        setText(QString());
        return;
    }
    QToolButton::setIcon(QIcon(feeding->icon()));
    QString text = feeding->name();
    if (text.isEmpty() && feeding->type())
        text = feeding->type()->label();
    // At the fixed width of 140, a 16-pixel icon leaves 140 - 32 = 108 pixels for text; the lower
    // bound of 0 covers icons too wide for that.
    const int room = width() - 2 * iconSize().width();
    setText(fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, room)));
}

} // namespace vyrMaterialGraph

#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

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

namespace inputbutton {

KShaderNode *feedingNode(KShaderNode *node, const ShaderParameterPtr &parameter)
{
    if (!node || !parameter || !parameter->isValid())
        return nullptr;
    return node->inputNode(parameter->name(), -1);
}

NodeId clickTarget(KShaderNode *node, const ShaderParameterPtr &parameter, QWidget *owner)
{
    if (KShaderNode *feeding = feedingNode(node, parameter))
        return feeding->id();
    if (!node || !node->graph() || !parameter)
        return NodeId();
    ShaderNodeDescriptor spec(QStringLiteral("__texture"));
    spec.setTarget(node->id(), parameter->name()).setUserData(owner);
    return node->graph()->createNode(spec);
}

const QIcon &ribbonIcon()
{
    initMaterialGraphUiResources();
    static const QIcon icon(QStringLiteral(":/ui/materialgraph/texture_ribbon_icon"));
    return icon;
}

} // namespace inputbutton

namespace {

NodeId menuChoice(KShaderNode *node, const ShaderParameterPtr &parameter, const QPoint &at, QWidget *owner)
{
    return node && parameter ? node->showParameterMenu(parameter, at, owner) : NodeId();
}

} // namespace

// ---- texture icon

KTextureIcon::KTextureIcon(KShaderNode *node, QWidget *parent) : KToolButton(0, parent), m_node(node)
{
    setIconOnlyMode(true);
    connect(this, &QToolButton::clicked, this, &KTextureIcon::clickedHandler);
}

void KTextureIcon::setParameter(const QString &name)
{
    m_parameter = m_node ? m_node->parameter(name) : ShaderParameterPtr();
    if (m_parameter)
        setObjectName(m_parameter->name() + QStringLiteral(".texture"));
    refresh();
}

void KTextureIcon::refresh()
{
    const KShaderNode *feeding = inputbutton::feedingNode(m_node, m_parameter);
    QToolButton::setIcon(feeding ? QIcon(feeding->icon()) : inputbutton::ribbonIcon());
}

void KTextureIcon::clickedHandler()
{
    emit showNode(inputbutton::clickTarget(m_node, m_parameter, this));
}

void KTextureIcon::contextMenuEvent(QContextMenuEvent *event)
{
    const NodeId id = menuChoice(m_node, m_parameter, event->globalPos(), this);
    if (id.isValid())
        emit showNode(id);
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
    KShaderNode *feeding = inputbutton::feedingNode(m_node, m_parameter);
    if (event->buttons() != Qt::LeftButton ||
        (event->pos() - m_pressPosition).manhattanLength() < QApplication::startDragDistance() || !feeding) {
        KToolButton::mouseMoveEvent(event);
        return;
    }
    setDown(false);
    auto *drag = new QDrag(this);
    KGraphDropHandler(m_node, m_parameter->name()).startTextureDrag(drag, event->modifiers(), feeding->id());
}

// ---- material widget

KMaterialWidget::KMaterialWidget(KShaderNode *node, QWidget *parent) : KToolButton(1, parent), m_node(node)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFixedWidth(140);
    connect(this, &QToolButton::clicked, this,
            [this] { emit showNode(inputbutton::clickTarget(m_node, m_parameter, this)); });
}

void KMaterialWidget::setParameter(const QString &name)
{
    m_parameter = m_node ? m_node->parameter(name) : ShaderParameterPtr();
    if (m_parameter)
        setObjectName(m_parameter->name() + QStringLiteral(".material"));
    refresh();
}

void KMaterialWidget::refresh()
{
    const KShaderNode *feeding = inputbutton::feedingNode(m_node, m_parameter);
    if (!feeding) {
        QToolButton::setIcon(inputbutton::ribbonIcon());
        setText(QString());
        return;
    }
    QToolButton::setIcon(QIcon(feeding->icon()));
    QString text = feeding->name();
    if (text.isEmpty() && feeding->type())
        text = feeding->type()->label();
    const int room = width() - 2 * iconSize().width();
    setText(fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, room)));
}

void KMaterialWidget::contextMenuEvent(QContextMenuEvent *event)
{
    const NodeId id = menuChoice(m_node, m_parameter, event->globalPos(), this);
    if (id.isValid())
        emit showNode(id);
}

} // namespace vyrMaterialGraph

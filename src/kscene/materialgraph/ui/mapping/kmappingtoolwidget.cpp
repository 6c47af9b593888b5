/*
 * Offers two buttons for a mapping: one starts and ends the node's move tool, the other resets the
 * mapping. The checked state of the position button stands for a running tool, so it is cleared
 * both when the tool fails to start and when its controller reports done. Only a reset emits
 * valueChanged here.
 */
#include "kscene/materialgraph/ui/mapping/kmappingtoolwidget.h"

#include <QtWidgets/QHBoxLayout>

#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrMaterialGraph {

KMappingToolWidget::KMappingToolWidget(KMapping *mapping, QWidget *parent) : QWidget(parent), m_mapping(mapping)
{
    initMaterialGraphUiResources();
    if (mapping && mapping->node())
        m_graph = mapping->node()->graph();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_position = new KToolButton(1, this);
    m_position->setObjectName(QStringLiteral("mappingPosition"));
    m_position->setCheckable(true);
    m_position->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_reset = new KToolButton(1, this);
    m_reset->setObjectName(QStringLiteral("mappingReset"));
    m_reset->findSvgIcons(QStringLiteral(":ui/project/refresh_icon"));
    m_reset->setText(tr("Reset"));
    m_reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_reset->setAutoRaise(true);
    row->addWidget(m_position);
    row->addWidget(m_reset);
    // Without a mapping part the move tool cannot be started from here; reset stays available.
    m_position->setEnabled(mapping && mapping->hasMappingPart());
    setPositionMode(false);
    connect(m_position, &QToolButton::clicked, this, &KMappingToolWidget::positionBtnClicked);
    connect(m_reset, &QToolButton::clicked, this, &KMappingToolWidget::resetMapping);
}

// Ends a move tool that is still running, so it does not outlive the button that controls it.
KMappingToolWidget::~KMappingToolWidget()
{
    if (m_graph && m_mapping && m_mapping->node() && (m_controller || m_position->isChecked()))
        m_mapping->node()->endMoveTool();
}

// Changes only the icon and the text; a click does the same in both modes.
void KMappingToolWidget::setPositionMode(bool on)
{
    if (on) {
        m_position->findSvgIcons(QStringLiteral(":/ui/project/select_icon"));
        m_position->setText(tr("Position Texture"));
    } else {
        m_position->findSvgIcons(QStringLiteral(":/ui/toolbar/move_tool_icon"));
        m_position->setText(tr("Move Texture"));
    }
}

void KMappingToolWidget::positionBtnClicked()
{
    KShaderNode *node = m_mapping ? m_mapping->node() : nullptr;
    if (!node)
        return;
    // Qt flips the checked state before it emits clicked, so this is the new state: checked means
    // start.
    if (m_position->isChecked()) {
        m_controller = node->startMoveTool();
        if (m_controller)
            connect(m_controller, &KMoveController::done, this, &KMappingToolWidget::controllerDone);
        else
            m_position->setChecked(false);
    } else {
        node->endMoveTool();
    }
}

void KMappingToolWidget::controllerDone()
{
    // setChecked() does not emit clicked, so this cannot lead back into positionBtnClicked() and
    // end the tool a second time.
    m_position->setChecked(false);
    m_controller = nullptr;
}

void KMappingToolWidget::resetMapping()
{
    if (m_mapping)
        m_mapping->reset();
    emit valueChanged();
}

} // namespace vyrMaterialGraph

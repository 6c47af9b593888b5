/*
 * Sizes the ribbon from the button that shows its reference action, and wraps actions in buttons
 * for it. sizeHint looks that button up on each call, and minimumSizeHint takes its height from
 * sizeHint, so both follow the button as it changes.
 */
#include "kscene/materialgraph/ui/editor/window/kmaterialgraphtoolbar.h"

#include <QtWidgets/QAction>
#include <QtWidgets/QToolButton>

#include "vyrwidgets/basic/ktoolbutton.h"

namespace vyrMaterialGraph {

QWidget *KMaterialGraphToolBar::referenceWidget() const
{
    if (!m_reference)
        return nullptr;
    // addRibbonButton inserts its buttons as widgets, so the bar files them under another action.
    // Their default action is found in the button's own list instead.
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->actions().contains(m_reference.data()))
            return button;
    return widgetForAction(m_reference.data());
}

QSize KMaterialGraphToolBar::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // A button 24 high makes the bar 24 * 125 / 100 = 30 high.
    if (const QWidget *reference = referenceWidget())
        hint.setHeight(reference->sizeHint().height() * 125 / 100);
    return hint;
}

QSize KMaterialGraphToolBar::minimumSizeHint() const
{
    return QSize(QToolBar::minimumSizeHint().width(), sizeHint().height());
}

void addRibbonButton(QToolBar *bar, QAction *action, const QString &text)
{
    auto *button = new KToolButton(0, bar);
    button->setDefaultAction(action);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!text.isEmpty()) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setObjectName(QStringLiteral("BorderButton"));
        button->setText(text);
    }
    bar->addWidget(button);
}

void addRibbonButtons(QToolBar *bar, const QList<QAction *> &actions)
{
    for (QAction *action : actions)
        addRibbonButton(bar, action);
}

} // namespace vyrMaterialGraph

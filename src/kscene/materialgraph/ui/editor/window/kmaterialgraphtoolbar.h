// The graph window's ribbon: a tool bar a quarter taller than the button of
// its reference action, and the helpers that fill it with buttons.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QToolBar>

class QAction;

namespace vyrMaterialGraph {

class KMaterialGraphToolBar : public QToolBar {
    Q_OBJECT
public:
    using QToolBar::QToolBar;

    void setReferenceAction(QAction *action) { m_reference = action; }
    // The button of the reference action; null without one.
    QWidget *referenceWidget() const;

    QSize sizeHint() const override;
    // The tool bar's own minimum width, so that a narrow window folds the
    // buttons away instead of growing.
    QSize minimumSizeHint() const override;

private:
    QPointer<QAction> m_reference;
};

// A button for the action; a text makes it a text-beside-icon button.
void addRibbonButton(QToolBar *bar, QAction *action, const QString &text = QString());
void addRibbonButtons(QToolBar *bar, const QList<QAction *> &actions);
// A new action of the bar whose trigger runs `slot`, with its button.
template <typename Slot>
QAction *addRibbonAction(QToolBar *bar, const QIcon &icon, const QString &text, Slot slot,
                         const QString &buttonText = QString())
{
    auto *action = new QAction(icon, text, bar);
    QObject::connect(action, &QAction::triggered, bar, slot);
    addRibbonButton(bar, action, buttonText);
    return action;
}

} // namespace vyrMaterialGraph

/*
 * Implements the small additions the widgets make to their Qt base classes. The menu class sends
 * its tool tip signal from three event handlers and then lets QMenu do its normal work. In the
 * colour menu, presets and the colour dialog both end in choose(), which stores the colour and
 * then announces it.
 */
#include "vyrwidgets/basic/kwidgets.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QColorDialog>

KIconButton::KIconButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
}

void KIconButton::setAlignTextToBottom(bool bottom)
{
    setToolButtonStyle(bottom ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
}

void KLineEdit::setStyleablePlaceholderText(const QString &text)
{
    setPlaceholderText(text);
    setProperty("styleablePlaceholder", text);
}

KMenu::KMenu(const QString &title, QWidget *parent) : QMenu(title, parent) {}

void KMenu::leaveEvent(QEvent *event)
{
    emit hideTooltip();
    QMenu::leaveEvent(event);
}

void KMenu::hideEvent(QHideEvent *event)
{
    emit hideTooltip();
    QMenu::hideEvent(event);
}

void KMenu::mouseMoveEvent(QMouseEvent *event)
{
    if (!actionAt(event->pos()))
        emit hideTooltip();
    QMenu::mouseMoveEvent(event);
}

namespace {

struct Preset {
    const char *name;
    const char *color;
};

constexpr Preset kPresets[] = {
    {"Default Gray", "#616161"}, {"Black", "#000000"}, {"Dark Gray", "#303030"},
    {"Light Gray", "#bdbdbd"},   {"White", "#ffffff"},
};

} // namespace

KBackgroundColorContextMenu::KBackgroundColorContextMenu(const QString &currentColor, QWidget *parent)
    : QMenu(parent), m_current(currentColor)
{
    // An action group is exclusive by default, so checking one preset unchecks the others.
    auto *group = new QActionGroup(this);
    for (const Preset &p : kPresets) {
        const QColor color(QLatin1String(p.color));
        QAction *a = addAction(tr(p.name));
        a->setCheckable(true);
        // A current colour that matches no preset leaves them all unchecked.
        a->setChecked(color == m_current);
        a->setData(color);
        group->addAction(a);
        // The triggered signal does not fire for setChecked(), so building the menu announces no
        // colour.
        connect(a, &QAction::triggered, this, [this, color] { choose(color); });
    }
    addSeparator();
    connect(addAction(tr("Custom...")), &QAction::triggered, this, &KBackgroundColorContextMenu::chooseCustom);
}

void KBackgroundColorContextMenu::choose(const QColor &color)
{
    if (!color.isValid())
        return;
    m_current = color;
    emit colorChanged(color);
}

void KBackgroundColorContextMenu::chooseCustom()
{
    // A cancelled dialog returns an invalid colour, which choose() drops, so the current one stays
    // and no signal is sent.
    choose(QColorDialog::getColor(m_current, parentWidget(), tr("Background Color")));
}

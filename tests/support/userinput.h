// Pointer and key input as a user gives it, sent straight to a widget: a
// press, moves with the button held, a release. QTest's own mouse moves
// carry no button, which sliders and swatches need.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QPoint>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QWidget>
#include <QtTest/QTest>

namespace testsupport {

inline void sendMouse(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, modifiers);
    QCoreApplication::sendEvent(w, &event);
}

// A left-button drag from one point to another in `steps` equal moves.
inline void dragMouse(QWidget *w, const QPoint &from, const QPoint &to, int steps,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    for (int i = 1; i <= steps; ++i)
        sendMouse(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton, modifiers);
    sendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
}

// A click on a check box's indicator: a box wider than its text takes
// clicks on the indicator and the text only.
inline void clickCheckBox(QCheckBox *box, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QStyleOptionButton option;
    option.initFrom(box);
    QTest::mouseClick(box, Qt::LeftButton, modifiers,
                      box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

} // namespace testsupport

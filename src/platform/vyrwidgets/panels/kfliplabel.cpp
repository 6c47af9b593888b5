/*
 * Builds a label's text from an arrow and a title, and turns a left press and release inside it
 * into clicked(). Each setter stores its value and calls refresh(), which composes the text anew.
 * A click leaves the open flag alone, so the arrow turns only when the owner calls setOpen().
 */
#include "vyrwidgets/panels/kfliplabel.h"

#include <QtGui/QMouseEvent>

KFlipLabel::KFlipLabel(const QString &text, bool open, QWidget *parent) : QLabel(parent), m_title(text), m_open(open)
{
    setCursor(Qt::PointingHandCursor);
    refresh();
}

void KFlipLabel::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    refresh();
}

void KFlipLabel::setArrowVisible(bool visible)
{
    if (visible == m_arrow)
        return;
    m_arrow = visible;
    refresh();
}

void KFlipLabel::setTitle(const QString &text)
{
    m_title = text;
    refresh();
}

void KFlipLabel::refresh()
{
    // U+25BE and U+25B8: small down and right triangles.
    const QString arrow = m_arrow ? QString(QChar(m_open ? 0x25BE : 0x25B8)) + QLatin1Char(' ') : QString();
    // Replaces the whole text, so anything set through setText() from outside is lost at the next
    // refresh.
    setText(arrow + m_title);
}

void KFlipLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void KFlipLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

/*
 * Overrides the tab size hints so that the tabs divide a given width evenly, in whole pixels.
 */
#include "vyrwidgets/panels/ktabwidgets.h"

KEqualSizeTabBar::KEqualSizeTabBar(QWidget *parent) : QTabBar(parent)
{
    setExpanding(false);
    setElideMode(Qt::ElideRight);
}

void KEqualSizeTabBar::setTabWidgetWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    updateGeometry();
    // Tab rectangles are cached until the layout is redone.
    setIconSize(iconSize());
}

QSize KEqualSizeTabBar::tabSizeHint(int index) const
{
    QSize own = QTabBar::tabSizeHint(index);
    // With 300 pixels and 7 tabs each gets 42, and 6 pixels stay unused.
    if (m_width > 0 && count() > 0)
        own.setWidth(m_width / count());
    return own;
}

QSize KEqualSizeTabBar::minimumTabSizeHint(int index) const
{
    QSize own = QTabBar::minimumTabSizeHint(index);
    // The minimum is only ever lowered, so that it cannot exceed the tab's share.
    if (m_width > 0 && count() > 0)
        own.setWidth(qMin(own.width(), m_width / count()));
    return own;
}

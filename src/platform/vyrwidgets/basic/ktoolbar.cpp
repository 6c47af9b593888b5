/*
 * Pins the tool bar in place and picks its border by style sheet. Any mode other than 1 gets the
 * frameless look.
 */
#include "vyrwidgets/basic/ktoolbar.h"

KToolBar::KToolBar(int borderMode, QWidget *parent) : QToolBar(parent), m_borderMode(borderMode)
{
    setMovable(false);
    setFloatable(false);
    setStyleSheet(borderMode == 1 ? QStringLiteral("KToolBar { border: none; border-bottom: 1px solid palette(mid); }")
                                  : QStringLiteral("KToolBar { border: none; spacing: 2px; }"));
}

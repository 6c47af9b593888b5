/*
 * Wraps an empty contents widget in a dock window, which can be made to start floating and never
 * dock.
 */
#include "vyrwidgets/panels/kdockwidget.h"

KDockWidget::KDockWidget(const QString &title, const QString &name, bool floatingOnly, QWidget *parent)
    : QDockWidget(title, parent), m_contents(new QWidget(this))
{
    setObjectName(name);
    if (floatingOnly) {
        setAllowedAreas(Qt::NoDockWidgetArea);
        setFloating(true);
    }
    setWidget(m_contents);
}

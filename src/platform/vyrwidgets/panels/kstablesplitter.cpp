/*
 * Gives the stable pane stretch factor 0 and each added pane 1, so a resize goes to the added
 * panes; dragging cannot collapse a pane.
 */
#include "vyrwidgets/panels/kstablesplitter.h"

KStableSplitter::KStableSplitter(QWidget *stable, Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent), m_stable(stable)
{
    setChildrenCollapsible(false);
    if (stable) {
        addWidget(stable);
        setStretchFactor(indexOf(stable), 0);
    }
}

void KStableSplitter::addPane(QWidget *widget)
{
    if (!widget)
        return;
    addWidget(widget);
    setStretchFactor(indexOf(widget), 1);
}

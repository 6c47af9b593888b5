/*
 * Creates notification bar actions and reports a new priority through the action's change signal.
 */
#include "vyrwidgets/basic/knotificationaction.h"

KNotificationAction::KNotificationAction(QObject *parent) : QAction(parent) {}

KNotificationAction::KNotificationAction(const QIcon &icon, const QString &text, QObject *parent)
    : QAction(icon, text, parent)
{
}

void KNotificationAction::setPriority(int priority)
{
    if (priority == m_priority)
        return;
    // Stored before the signal, so a slot reading priority() gets the new value.
    m_priority = priority;
    // The bar re-sorts on the action's change event.
    emit changed();
}

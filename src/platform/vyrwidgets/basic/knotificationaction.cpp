#include "vyrwidgets/basic/knotificationaction.h"

KNotificationAction::KNotificationAction(QObject *parent) : QAction(parent) {}

KNotificationAction::KNotificationAction(const QIcon &icon, const QString &text, QObject *parent)
    : QAction(icon, text, parent)
{
}

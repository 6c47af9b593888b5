/*
 * Takes the action's shortcut at construction as its default; a null action gives an empty one.
 */
#include "vyrwidgets/basic/kaction.h"

KAction::KAction(const QString &shortcutId, QAction *action, QObject *parent)
    : QObject(parent), m_id(shortcutId), m_action(action), m_default(action ? action->shortcut() : QKeySequence())
{
    if (action)
        action->setProperty("shortcutId", shortcutId);
}

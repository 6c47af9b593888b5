/*
 * Maps identifiers to actions, and blocks chosen hot keys by swallowing their shortcut events in
 * an application-wide event filter. A blocker resolves identifiers once, when disableHotKeys runs,
 * so the actions must be registered before that.
 */
#include "vyrwidgets/view/kshortcuthandler.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QtEvents>
#include <QtWidgets/QAction>

KShortcutHandler *KShortcutHandler::instance()
{
    static KShortcutHandler handler;
    return &handler;
}

void KShortcutHandler::registerAction(const QString &id, QAction *action) { m_actions.insert(id, action); }

void KShortcutHandler::unregisterAction(const QString &id) { m_actions.remove(id); }

// Null for an unknown identifier and also for an action deleted since, because the entries are
// QPointers.
QAction *KShortcutHandler::action(const QString &id) const { return m_actions.value(id); }

HotKeysDisableEnable::HotKeysDisableEnable() = default;

HotKeysDisableEnable::~HotKeysDisableEnable()
{
    // A blocker may outlive the application object, and then there is nothing to remove the filter
    // from.
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void HotKeysDisableEnable::disableHotKeys(const QStringList &ids, const QList<QKeySequence> &sequences)
{
    for (const QString &id : ids)
        if (QAction *a = KShortcutHandler::instance()->action(id))
            m_receivers << a;
    // Further calls add to the block, while the filter is installed just once.
    m_sequences << sequences;
    if (!m_installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_installed = true;
    }
}

bool HotKeysDisableEnable::isBlocked(QObject *receiver, const QKeySequence &sequence) const
{
    if (m_sequences.contains(sequence))
        return true;
    // An entry is null once its action has been deleted.
    for (const auto &r : m_receivers)
        if (r && r == receiver)
            return true;
    return false;
}

bool HotKeysDisableEnable::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the event before it reaches the action, so the hot key does not
    // trigger.
    if (event->type() == QEvent::Shortcut)
        return isBlocked(watched, static_cast<QShortcutEvent *>(event)->key());
    return false;
}

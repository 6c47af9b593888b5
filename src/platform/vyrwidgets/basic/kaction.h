// Names an action by the shortcut id under which the user may rebind its
// keys; the keys set on the action when it is registered are its default.
// The id is also kept on the action as the property "shortcutId".
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QKeySequence>
#include <QtWidgets/QAction>

class KAction : public QObject {
    Q_OBJECT
public:
    // The action is not owned; the parent owns the registration.
    KAction(const QString &shortcutId, QAction *action, QObject *parent);

    QString shortcutId() const { return m_id; }
    QAction *action() const { return m_action.data(); }
    QKeySequence defaultShortcut() const { return m_default; }

private:
    QString m_id;
    QPointer<QAction> m_action;
    QKeySequence m_default;
};

// The application's named hot keys: actions registered under an identifier
// ("rt.bPause"), and a blocker that keeps chosen hot keys from acting while
// it exists.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QKeySequence>

class QAction;

class KShortcutHandler : public QObject {
    Q_OBJECT
public:
    static KShortcutHandler *instance();

    // True once the application has registered its hot keys.
    bool systemInitialized() const { return m_initialized; }
    void setSystemInitialized(bool initialized) { m_initialized = initialized; }

    // A later registration under the same identifier replaces the earlier.
    void registerAction(const QString &id, QAction *action);
    void unregisterAction(const QString &id);
    QAction *action(const QString &id) const;

private:
    KShortcutHandler() = default;
    bool m_initialized = false;
    QHash<QString, QPointer<QAction>> m_actions;
};

class HotKeysDisableEnable : public QObject {
    Q_OBJECT
public:
    HotKeysDisableEnable();
    ~HotKeysDisableEnable() override;

    // The actions registered under the identifiers, and every shortcut of
    // one of the key sequences, stop acting until this object ends.
    void disableHotKeys(const QStringList &ids, const QList<QKeySequence> &sequences);
    bool isBlocked(QObject *receiver, const QKeySequence &sequence) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QObject>> m_receivers;
    QList<QKeySequence> m_sequences;
    bool m_installed = false;
};

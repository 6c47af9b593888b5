// A key binding of a whole window under a shortcut id the user may rebind;
// the keys given are its default.
#pragma once

#include <QtCore/QObject>
#include <QtGui/QKeySequence>

class QShortcut;
class QWidget;

class KShortcut : public QObject {
    Q_OBJECT
public:
    // The window is the parent; `name` is shown where shortcuts are listed.
    KShortcut(const QString &name, const QString &shortcutId, const QKeySequence &keys, QWidget *window);

    QString name() const { return m_name; }
    QString shortcutId() const { return m_id; }
    QKeySequence defaultKeys() const { return m_default; }
    QShortcut *shortcut() const { return m_shortcut; }

signals:
    void activated();

private:
    QString m_name;
    QString m_id;
    QKeySequence m_default;
    QShortcut *m_shortcut;
};

// The notification area of a view: one button per action that is visible,
// ordered by priority (a KNotificationAction's, 0 for a plain action; higher
// first, then in the order added). The bar hides itself while no action is
// visible. It follows the actions' changes and forgets deleted ones.
#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

class QAction;
class QHBoxLayout;
class QToolButton;

class KNotificationBar : public QWidget {
    Q_OBJECT
public:
    explicit KNotificationBar(QWidget *parent = nullptr);

    // The caller keeps owning the action; adding it again does nothing.
    void addNotificationAction(QAction *action);
    void removeNotificationAction(QAction *action);
    // The visible actions, in the order shown.
    QList<QAction *> shownActions() const;
    // Null for an action the bar does not hold.
    QToolButton *buttonFor(const QAction *action) const;

signals:
    // The shown actions, their order or the bar's size changed.
    void layoutChanged();

private:
    void relayout();

    struct Entry {
        QPointer<QAction> action;
        QPointer<QToolButton> button;
        int added;
    };
    std::vector<Entry> m_entries;
    QHBoxLayout *m_layout;
    int m_added = 0;
    bool m_pending = false;
};

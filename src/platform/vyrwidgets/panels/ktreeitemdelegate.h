// A row delegate that draws a lock mark at the right end of each row: a
// closed lock where the row's lock role is true, a faint open one where it
// is false. hitLock tells whether a point of the view lies on the mark, so
// that a click there can toggle the lock.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

class QAbstractItemView;

class KTreeItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    KTreeItemDelegate(int lockRole, QAbstractItemView *view);

    int lockRole() const { return m_lockRole; }
    // The mark's square within a row's rectangle.
    static QRect lockRect(const QRect &row);
    // True when the point (viewport coordinates) lies on the lock mark of
    // the index's row.
    bool hitLock(const QPoint &point, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_lockRole;
    QAbstractItemView *m_view;
};

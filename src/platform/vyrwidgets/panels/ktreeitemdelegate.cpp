/*
 * Paints a lock mark at the right end of rows whose lock role holds a value and leaves other rows
 * to the base delegate. Painting and hit testing both take the mark's square from lockRect, so a
 * click counts exactly where the mark is drawn.
 */
#include "vyrwidgets/panels/ktreeitemdelegate.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

#include <algorithm>

namespace {

// Largest side of the mark in pixels; a row lower than this shrinks it.
constexpr int kMark = 16;

void drawLock(QPainter *painter, const QRectF &box, bool closed, const QColor &colour)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal w = box.width(), h = box.height();
    const QRectF body(box.left() + w * 0.2, box.top() + h * 0.45, w * 0.6, h * 0.45);
    QPen pen(colour, std::max<qreal>(1.5, w / 10));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The shackle: over the body when closed, swung up and open otherwise.
    QPainterPath shackle;
    const qreal left = body.left() + w * 0.1, right = body.right() - w * 0.1;
    // An open shackle rises by 12 % of the box height, and its right leg stops where the arc ends,
    // which leaves the gap above the body.
    const qreal lift = closed ? 0 : h * 0.12;
    shackle.moveTo(left, body.top() - (closed ? 0 : lift));
    shackle.lineTo(left, box.top() + h * 0.3 - lift);
    // Qt counts positive angles counter-clockwise, so -180 from the left end runs over the top to
    // the right end.
    shackle.arcTo(QRectF(left, box.top() + h * 0.1 - lift, right - left, h * 0.4), 180, -180);
    shackle.lineTo(right, closed ? body.top() : box.top() + h * 0.3 - lift);
    painter->drawPath(shackle);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(body, w / 16, w / 16);
    painter->restore();
}

} // namespace

KTreeItemDelegate::KTreeItemDelegate(int lockRole, QAbstractItemView *view)
    : QStyledItemDelegate(view), m_lockRole(lockRole), m_view(view)
{
}

QRect KTreeItemDelegate::lockRect(const QRect &row)
{
    const int side = std::min(kMark, row.height());
    // QRect::right() is left + width - 1. A row at 0,0 of 100 x 20 has right 99, so the mark
    // starts at x 81, y 2 and is 16 wide.
    return QRect(row.right() - side - 2, row.top() + (row.height() - side) / 2, side, side);
}

bool KTreeItemDelegate::hitLock(const QPoint &point, const QModelIndex &index) const
{
    // An invalid role value means a row without a mark, the same test as in paint.
    if (!m_view || !index.isValid() || !index.data(m_lockRole).isValid())
        return false;
    return lockRect(m_view->visualRect(index)).contains(point);
}

void KTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant lock = index.data(m_lockRole);
    if (!lock.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem text(option);
    // Ends the text two pixels before the mark, so that long text does not run under it.
    text.rect.setRight(lockRect(option.rect).left() - 2);
    QStyledItemDelegate::paint(painter, text, index);
    const bool locked = lock.toBool();
    QColor colour = option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                               : QPalette::Text);
    if (!locked)
        colour.setAlphaF(0.3);
    drawLock(painter, lockRect(option.rect), locked, colour);
}

QSize KTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width is added for rows without a lock too. The height of at least 18 lets the mark keep
    // its full 16 pixels.
    size.setWidth(size.width() + kMark + 4);
    size.setHeight(std::max(size.height(), kMark + 2));
    return size;
}

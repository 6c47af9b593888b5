/*
 * Hands rows without the placeholder role to the stock delegate and paints the placeholder in two
 * halves, one per column, that join into one frame and one text.
 */
#include "kscene/materialgraph/ui/editor/multimaterial/multimaterialstyledelegate.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/ui/editor/multimaterial/ksubmaterialitemmodel.h"

namespace vyrMaterialGraph {

void MultiMaterialStyleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QVariant placeholder = index.data(KSubMaterialItemModel::kPlaceholderRole);
    if (!placeholder.isValid() || !placeholder.toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    QPen pen = painter->pen();
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const QRect r = option.rect.adjusted(0, 0, -1, -1);
    // Each column leaves out the side it shares with the other, so the two cells read as a single
    // box.
    if (index.column() == 0) {
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    } else if (index.column() == 1) {
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    QFont italic = option.font;
    italic.setItalic(true);
    painter->setFont(italic);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int viewWidth = option.widget ? option.widget->width() : option.rect.width();
    const int textWidth = QFontMetrics(italic).horizontalAdvance(text);
    // The text is placed in view coordinates and clipped to the cell, so both cells draw it at the
    // same spot and show their own part: in a view 300 wide, a text 100 wide starts at 100 in
    // each.
    painter->setClipRect(option.rect);
    painter->drawText(QRect((viewWidth - textWidth) / 2, option.rect.top(), viewWidth, option.rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

} // namespace vyrMaterialGraph

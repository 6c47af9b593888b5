// Paints the placeholder row of a single material's sub-material list as a
// dotted frame with its text in italics, centred across the view.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace vyrMaterialGraph {

class MultiMaterialStyleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vyrMaterialGraph

// A panel item that the user can drag about its scene; it paints a rounded
// backing and stays inside the scene's rectangle.
#pragma once

#include <QtWidgets/QGraphicsRectItem>

class KGraphicsRectItem : public QGraphicsRectItem {
public:
    explicit KGraphicsRectItem(QGraphicsItem *parent = nullptr);

    // Moves the item back inside the scene rectangle where it sticks out;
    // an item larger than the scene keeps its top left corner inside.
    void confineToScene();

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPointF confined(const QPointF &pos) const;
};

/*
 * Keeps a draggable rectangle inside its scene by correcting a new position before it takes
 * effect. itemChange() passes each proposed position through confined(); confineToScene() does the
 * same for the present one, which is needed after the scene's or the item's rectangle changes,
 * since neither moves the item.
 */
#include "vyrwidgets/panels/kgraphicsrectitem.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsScene>

#include <algorithm>

KGraphicsRectItem::KGraphicsRectItem(QGraphicsItem *parent) : QGraphicsRectItem(parent)
{
    setFlag(ItemIsMovable);
    // Without this flag itemChange() is not called for moves, and nothing would hold the item.
    setFlag(ItemSendsGeometryChanges);
    setPen(Qt::NoPen);
}

QPointF KGraphicsRectItem::confined(const QPointF &pos) const
{
    if (!scene())
        return pos;
    const QRectF area = scene()->sceneRect();
    const QRectF r = rect();
    // Right and bottom first, so that the top left corner wins for an item
    // larger than the scene.
    double x = std::min(pos.x(), area.right() - r.right());
    double y = std::min(pos.y(), area.bottom() - r.bottom());
    // In a scene from 0 to 100, an item 30 wide dropped at x = 90 is first cut to 70 and stays
    // there; one 150 wide is cut to -50, then raised to 0.
    x = std::max(x, area.left() - r.left());
    y = std::max(y, area.top() - r.top());
    return {x, y};
}

void KGraphicsRectItem::confineToScene()
{
    const QPointF p = confined(pos());
    if (p != pos())
        setPos(p);
}

QVariant KGraphicsRectItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && scene())
        return confined(value.toPointF());
    return QGraphicsRectItem::itemChange(change, value);
}

void KGraphicsRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (rect().isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(40, 40, 40, 200));
    painter->drawRoundedRect(rect(), 4, 4);
}

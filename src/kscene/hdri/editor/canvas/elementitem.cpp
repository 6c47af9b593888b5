/*
 * Gives canvas items their defaults: visibility comes from the controller and bounds from the
 * child items, and nothing is painted here, so a subclass shows itself through its children.
 */
#include "kscene/hdri/editor/canvas/elementitem.h"

#include "kscene/hdri/editor/controllers/kelementctrl.h"

namespace vyr {
namespace hdri {

ElementItem::ElementItem(KElementCtrl *controller) : m_controller(controller) {}

KElementCtrl *ElementItem::controller() const { return m_controller; }

void ElementItem::syncFromModel()
{
    // Without a controller the last visibility stays.
    if (m_controller)
        setVisible(!m_controller->isLocked() && m_controller->isVisible());
}

void ElementItem::attachToOwner(QGraphicsItem *) {}

QRectF ElementItem::boundingRect() const { return childrenBoundingRect(); }

void ElementItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

} // namespace hdri
} // namespace vyr

/*
 * Keeps the marker and the copy source in step both ways. A drag reaches the controller through
 * itemChange, and a change in the controller moves the marker through syncFromModel.
 */
#include "kscene/hdri/editor/canvas/copysourceitem.h"

#include <QtGui/QBrush>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsScene>

#include "kscene/hdri/editor/controllers/kcopyctrl.h"

namespace vyr {
namespace hdri {

namespace {
constexpr qreal kSamePlace = 0.001;
}

CopySourceItem::CopySourceItem(KCopyCtrl *controller) : ElementItem(controller), m_listener(new QObject)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    m_disc = new QGraphicsEllipseItem(QRectF(-5, -5, 10, 10), this);
    m_disc->setBrush(QBrush(Qt::yellow));
    m_disc->setPen(Qt::NoPen);
    // A QGraphicsItem is no QObject, so the connection needs a separate one as its context.
    if (controller)
        QObject::connect(controller, &KElementCtrl::changed, m_listener.get(), [this] { syncFromModel(); });
    if (controller)
        setPos(controller->sourcePosition());
}

CopySourceItem::~CopySourceItem() = default;

KCopyCtrl *CopySourceItem::copyCtrl() const { return qobject_cast<KCopyCtrl *>(controller()); }

void CopySourceItem::syncFromModel()
{
    // The base version is not called: visibility comes from the owner here.
    if (m_owner)
        setVisible(m_owner->isVisible());
    KCopyCtrl *ctrl = copyCtrl();
    if (!ctrl)
        return;
    const QPointF source = ctrl->sourcePosition();
    // setPos runs itemChange, which writes to the controller again; the tolerance stops tiny
    // rounding differences from going round that loop.
    if ((pos() - source).manhattanLength() >= kSamePlace)
        setPos(source);
}

void CopySourceItem::attachToOwner(QGraphicsItem *owner)
{
    m_owner = owner;
    QGraphicsScene *target = owner ? owner->scene() : nullptr;
    // removeItem does not delete the marker, so with a null owner it lives on outside a scene.
    if (scene() && scene() != target)
        scene()->removeItem(this);
    if (target && scene() != target)
        target->addItem(this);
}

QVariant CopySourceItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        KCopyCtrl *ctrl = copyCtrl();
        if (!ctrl)
            return value;
        ctrl->moveSourceTo(value.toPointF());
        // Qt places the item where the controller says the source now is, not where the mouse
        // asked.
        return ctrl->sourcePosition();
    }
    return ElementItem::itemChange(change, value);
}

} // namespace hdri
} // namespace vyr

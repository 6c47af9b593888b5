/*
 * Draws a pin as a child pixmap and keeps the item's position and the model's in step both ways. A
 * drag enters through itemChange, which sends the wanted place to the controller and returns the
 * place the controller then reports. A model change enters through syncFromModel, which moves the
 * item with m_syncing set, so that itemChange does not write the move back. The item of the pin's
 * brush is made, refreshed and deleted along with the pin.
 */
#include "kscene/hdri/editor/canvas/pinitem.h"

#include <QtGui/QIcon>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QGraphicsSceneContextMenuEvent>
#include <QtWidgets/QMenu>

#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/editor/editorresources.h"

namespace vyr {
namespace hdri {

namespace {

// Made once and shared by every pin item.
const QPixmap &pinPixmap(bool selected)
{
    static const QPixmap normal = [] {
        initEditorResources();
        return QIcon(QStringLiteral(":/ui/hdrieditor/pin.png")).pixmap(PinItem::kIconSize);
    }();
    static const QPixmap chosen = [] {
        initEditorResources();
        return QIcon(QStringLiteral(":/ui/hdrieditor/pin_selected.png")).pixmap(PinItem::kIconSize);
    }();
    return selected ? chosen : normal;
}

// Model and item positions closer than this are the same place.
constexpr qreal kSamePlace = 0.001f;

} // namespace

PinItem::PinItem(KPinCtrl *controller) : ElementItem(controller), m_pin(controller)
{
    setVisible(true);
    m_icon = new QGraphicsPixmapItem(pinPixmap(false), this);
    // Half of 20 is 10, so a pixmap 20 pixels wide spans -10 to 10 and its centre lies on the
    // item's position.
    m_icon->setOffset(-kIconSize / 2, -kIconSize / 2);
    m_icon->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    if (controller) {
        if (KElementCtrl *brush = controller->brushController())
            m_brushItem = dynamic_cast<ElementItem *>(brush->createItem());
    }
    syncFromModel();
}

PinItem::~PinItem() { delete m_brushItem; }

// Copies of one QPixmap share a cache key, so this tells which shared pixmap is set without
// comparing pixels.
bool PinItem::showsSelectedIcon() const { return m_icon->pixmap().cacheKey() == pinPixmap(true).cacheKey(); }

void PinItem::syncFromModel()
{
    if (!m_pin)
        return;
    // setPos calls itemChange before it returns; without the flag, a refresh would come back as an
    // edit of the pin.
    m_syncing = true;
    ElementItem::syncFromModel();
    const QPointF model = m_pin->position();
    if ((pos() - model).manhattanLength() > kSamePlace)
        setPos(model);
    if (m_brushItem)
        m_brushItem->syncFromModel();
    m_syncing = false;
}

void PinItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (!m_pin)
        return;
    QMenu menu;
    m_pin->fillContextMenu(&menu);
    menu.exec(event->screenPos());
}

QVariant PinItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    switch (change) {
    case ItemPositionChange:
        if (m_syncing || !m_pin)
            return value;
        // The controller may be destroyed during the move. The QPointer is then null, and the
        // wanted place is returned unchanged.
        m_pin->moveTo(value.toPointF());
        // The model wraps and clamps; the icon goes where the pin went.
        return m_pin ? m_pin->position() : value;
    case ItemSelectedHasChanged:
        m_icon->setPixmap(pinPixmap(value.toBool()));
        return value;
    case ItemSceneHasChanged:
        if (m_brushItem) {
            m_brushItem->attachToOwner(this);
            m_brushItem->syncFromModel();
        }
        return value;
    default:
        return ElementItem::itemChange(change, value);
    }
}

} // namespace hdri
} // namespace vyr

// A pin on the canvas: an icon of constant screen size at the pin's
// direction, selectable and draggable. Every drag step moves the pin through
// its controller (the steps of one drag merge into one undo step) and the
// item takes the position the model settles on, so the azimuth wraps at the
// side edges and the inclination stops at the top and bottom.
#pragma once

#include <QtCore/QPointer>

#include "kscene/hdri/editor/canvas/elementitem.h"

class QGraphicsPixmapItem;

namespace vyr {
namespace hdri {

class KPinCtrl;

class PinItem : public ElementItem {
public:
    // Screen pixels of the icon.
    static constexpr int kIconSize = 20;

    explicit PinItem(KPinCtrl *controller);
    ~PinItem() override;

    void syncFromModel() override;

    QGraphicsPixmapItem *icon() const { return m_icon; }
    // True while the icon shows the selected pixmap.
    bool showsSelectedIcon() const;
    ElementItem *brushItem() const { return m_brushItem; }

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPointer<KPinCtrl> m_pin;
    QGraphicsPixmapItem *m_icon = nullptr;
    ElementItem *m_brushItem = nullptr;
    bool m_syncing = false;
};

} // namespace hdri
} // namespace vyr

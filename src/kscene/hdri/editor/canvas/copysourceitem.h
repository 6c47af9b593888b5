// The canvas marker of a copy brush's source: a yellow 10° disc that the
// user drags to move the source. It lives in the pin's scene as an item of
// its own, so it keeps its place while the pin moves, and it is shown
// while the pin's item is.
#pragma once

#include <memory>

#include "kscene/hdri/editor/canvas/elementitem.h"

class QGraphicsEllipseItem;

namespace vyr {
namespace hdri {

class KCopyCtrl;

class CopySourceItem : public ElementItem {
public:
    explicit CopySourceItem(KCopyCtrl *controller);
    ~CopySourceItem() override;

    void syncFromModel() override;
    void attachToOwner(QGraphicsItem *owner) override;
    QGraphicsItem *owner() const { return m_owner; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    KCopyCtrl *copyCtrl() const;

    QGraphicsItem *m_owner = nullptr;
    QGraphicsEllipseItem *m_disc;
    // The receiver of the controller's changes; it goes with the item.
    std::unique_ptr<QObject> m_listener;
};

} // namespace hdri
} // namespace vyr

// The base of every canvas item that stands for a map element: it knows its
// element controller, carries the one item type the canvas looks for, and
// offers the hooks that keep it in step with the document. Canvas
// coordinates are degrees: x the azimuth, y minus the inclination.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsItem>

namespace vyr {
namespace hdri {

class KElementCtrl;

class ElementItem : public QGraphicsItem {
public:
    static constexpr int Type = QGraphicsItem::UserType + 1;

    explicit ElementItem(KElementCtrl *controller);

    // Null once the controller is gone.
    KElementCtrl *controller() const;

    // Shown unless the element is locked or hidden (it or a group above it
    // disabled). Subclasses call this first, then place themselves.
    virtual void syncFromModel();
    // The owning pin's item, for the item of a pin's brush; nothing here.
    virtual void attachToOwner(QGraphicsItem *owner);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

private:
    QPointer<KElementCtrl> m_controller;
};

} // namespace hdri
} // namespace vyr

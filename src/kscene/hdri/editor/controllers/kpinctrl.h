// The element controller of a pin: one undoable setter per pin property,
// the conversion between canvas points and pin positions (a canvas point
// is (azimuth, minus inclination) in degrees, so the zenith lies at
// y = -90), and the placement of a pin from a click in the real-time view.
#pragma once

#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/element.h"

namespace vyr {
namespace hdri {

class KPinCtrl : public KElementCtrl {
    Q_OBJECT
public:
    KPinCtrl(PinPtr pin, KMapCtrl *parent);

    QGraphicsItem *createItem() override;
    QWidget *createPropertiesWidget() override;
    QIcon icon() const override;
    bool supportsHighlight() const override { return true; }
    void setHighlight(KImageClickData &click) override;

    const PinPtr &pin() const { return m_pin; }
    QPointF position() const;
    // Moves the pin to a canvas point while it is dragged; the map counts
    // as being edited interactively even when the pin stays.
    void moveTo(const QPointF &point);
    KElementCtrl *brushController() const;

    void makeCircle();
    void makeRectangle();
    void setPosition(float azimuth, float inclination);
    void setRadius(float radius);
    void setFalloff(float falloff);
    // Rectangles only.
    void setSize(float width, float height);
    // False when the kind does not suit the shape or is the pin's already.
    bool setFalloffMode(Falloff mode);
    void setCornerRadius(float fraction);
    void setHalf(bool half);
    void setRotation(float degrees);

private:
    void setShape(PinShape shape);
    // Every edit of a pin asks this first.
    bool editable() const { return m_pin && !isLocked(); }

    PinPtr m_pin;
};

} // namespace hdri
} // namespace vyr

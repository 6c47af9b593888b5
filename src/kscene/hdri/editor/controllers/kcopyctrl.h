// The controller of a copy brush: the source direction it copies from, as
// one merging undo command, in canvas points (azimuth, minus inclination).
#pragma once

#include <QtCore/QPointF>

#include "kscene/hdri/editor/controllers/kbrushctrl.h"

namespace vyr {
namespace hdri {

class KCopyCtrl : public KBrushCtrl {
    Q_OBJECT
public:
    KCopyCtrl(std::shared_ptr<BrushCopy> brush, KMapCtrl *parent);

    QGraphicsItem *createItem() override;
    QWidget *createPropertiesWidget() override;

    std::shared_ptr<BrushCopy> copyBrush() const;
    // Nothing for the brush's own source.
    void setSource(float azimuth, float inclination);
    QPointF sourcePosition() const;
    void moveSourceTo(const QPointF &point);
};

} // namespace hdri
} // namespace vyr

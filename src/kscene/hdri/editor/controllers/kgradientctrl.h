// The controller of a gradient brush. It owns the editing model that every
// gradient panel of the brush shows, fills it from the brush, and turns each
// change made in it into one stops command; the angle is a command of its
// own, so the two never merge.
#pragma once

#include <vector>

#include "kscene/hdri/editor/controllers/kbrushctrl.h"

class KGradient;

namespace vyr {
namespace hdri {

class KGradientCtrl : public KBrushCtrl {
    Q_OBJECT
public:
    KGradientCtrl(std::shared_ptr<BrushGradient> brush, KMapCtrl *parent);
    ~KGradientCtrl() override;

    QGraphicsItem *createItem() override { return nullptr; }
    QWidget *createPropertiesWidget() override;
    // Refills the editing model from the brush.
    void syncFromModel() override;

    const std::shared_ptr<BrushGradient> &gradientBrush() const { return m_brush; }
    KGradient *gradient() const { return m_gradient; }
    void pushGradient();
    // Nothing for the brush's own angle.
    void setAngle(float degrees);
    void stopsFromGradient(std::vector<ColorStop> &colors, std::vector<AlphaStop> &alphas) const;

private:
    std::shared_ptr<BrushGradient> m_brush;
    KGradient *m_gradient;
    bool m_syncing = false;
};

} // namespace hdri
} // namespace vyr

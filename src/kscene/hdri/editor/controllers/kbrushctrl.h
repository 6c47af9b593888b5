// The common base of the brush controllers (the map's background or the
// brush that fills a pin): the blend mode, blur, colour adjustment, image
// size and tilt, each an undo command that merges with the one before it
// when that one edits the same property of the same brush. The map
// controller makes only the derived controllers of the brush kinds.
#pragma once

#include <QtCore/QSize>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"

namespace vyr {
namespace hdri {

class KBrushCtrl : public KElementCtrl {
    Q_OBJECT
public:
    KBrushCtrl(BrushPtr brush, KMapCtrl *parent);

    BrushPtr brush() const;
    ConstBrushPtr constBrush() const;
    bool isBackground() const;
    QSize size() const;

    // The brush stores what it accepts (a negative blur it ignores, the tilt
    // it wraps and clamps); these compare nothing but the size. Nothing is
    // pushed while a lock holds the brush or for a value that is not a
    // finite number.
    void setBlendMode(BlendMode mode);
    void setBlur(float blur);
    void setColorModifier(const ColorModifier &modifier);
    // Nothing for an empty size or the brush's own.
    void setSize(const QSize &size);
    void setTilt(float azimuth, float inclination);
    void setTiltAzimuth(float azimuth);
    void setTiltInclination(float inclination);

protected:
    bool editable() const { return mutableElement() && !isLocked(); }
};

} // namespace hdri
} // namespace vyr

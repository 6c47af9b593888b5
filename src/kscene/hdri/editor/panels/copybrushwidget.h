// The panel of a copy brush: blend mode, colour adjustment and the source
// direction it copies from.
#pragma once

#include "kscene/hdri/editor/panels/brushwidget.h"

namespace vyr {
namespace hdri {

class KCopyCtrl;

class CopyBrushWidget : public BrushWidget {
    Q_OBJECT
public:
    explicit CopyBrushWidget(KCopyCtrl *controller);

    void syncFromModel() override;
    KDoubleSliderEdit *azimuthEdit() const { return m_azimuthEdit; }
    KDoubleSliderEdit *inclinationEdit() const { return m_inclinationEdit; }

private:
    // Guarded: the panel may outlive its controller.
    QPointer<KCopyCtrl> m_controller;
    KDoubleSliderEdit *m_azimuthEdit;
    KDoubleSliderEdit *m_inclinationEdit;
    float m_azimuth = 0;
    float m_inclination = 0;
};

} // namespace hdri
} // namespace vyr

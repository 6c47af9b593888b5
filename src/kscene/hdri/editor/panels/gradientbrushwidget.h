// The panel of a gradient brush: the gradient editor over the controller's
// editing model with the selected stop's location (a latitude for the
// background), the angle for a pin's brush, brightness and saturation, and
// the resolution (background) or blend mode (pin).
#pragma once

#include "kscene/hdri/editor/panels/brushwidget.h"
#include "vyrwidgets/editors/kgradient.h"

class KGradientView;

namespace vyr {
namespace hdri {

class KGradientCtrl;

class GradientBrushWidget : public BrushWidget {
    Q_OBJECT
public:
    explicit GradientBrushWidget(KGradientCtrl *controller);

    void syncFromModel() override;
    KGradientView *gradientView() const { return m_view; }
    KDoubleSliderEdit *locationEdit() const { return m_locationEdit; }
    KDoubleSliderEdit *angleEdit() const { return m_angleEdit; }
    KGradientStop selectedStop() const { return m_selected; }

private:
    void setSelectedStop(const KGradientStop &stop);
    void showStopLocation();
    void applyStopLocation();

    QPointer<KGradientCtrl> m_controller;
    bool m_background;
    KGradientView *m_view;
    KDoubleSliderEdit *m_angleEdit = nullptr;
    KDoubleSliderEdit *m_locationEdit;
    KGradientStop m_selected;
    float m_angle = 0;
    float m_location = 0;
};

} // namespace hdri
} // namespace vyr

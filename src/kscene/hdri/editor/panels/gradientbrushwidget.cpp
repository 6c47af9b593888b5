/*
 * Connects a gradient editor, a location slider and the shared rows to one gradient controller.
 * The view edits the controller's gradient model directly; the model reports the selected stop,
 * which is kept in m_selected and is what the location slider reads and moves. Stop positions run
 * from 0 to 1 in the model, and for a background they are shown as latitudes. Angle changes go
 * through the controller instead.
 */
#include "kscene/hdri/editor/panels/gradientbrushwidget.h"

#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/editor/controllers/kgradientctrl.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kgradientview.h"

namespace vyr {
namespace hdri {

// Whether the brush is a background is settled once here and fixes both the rows built and the
// unit of m_location.
GradientBrushWidget::GradientBrushWidget(KGradientCtrl *controller)
    : BrushWidget(controller), m_controller(controller), m_background(controller && controller->isBackground())
{
    if (m_background) {
        m_locationEdit = new KDoubleSliderEdit(tr("Latitude"), -90.f, 90.f, &m_location, -90.f, 90.f);
        m_locationEdit->setQuantity(KDoubleSliderEdit::Degree);
    } else {
        m_locationEdit = new KDoubleSliderEdit(tr("Stop Location"), 0.f, 1.f, &m_location, 0.f, 1.f);
    }
    m_locationEdit->setAutoScaleRange(false, true);
    m_view = new KGradientView(m_locationEdit, this);
    KGradient *model = controller ? controller->gradient() : nullptr;
    m_view->setGradient(model);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_background)
        layout->addWidget(resolutionWidget());
    layout->addWidget(m_view);
    if (!m_background) {
        m_angleEdit = new KDoubleSliderEdit(tr("Angle"), -180.f, 180.f, &m_angle, -180.f, 180.f, this);
        m_angleEdit->setQuantity(KDoubleSliderEdit::Degree);
        layout->addWidget(m_angleEdit);
        connect(m_angleEdit, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
            if (m_controller)
                m_controller->setAngle(m_angle);
        });
    }
    layout->addWidget(colorModifierWidget(KColorModifierWidget::Brightness | KColorModifierWidget::Saturation));
    if (!m_background)
        layout->addWidget(blendModeWidget());
    // Without a controller there is no model, and the view stays empty.
    if (model) {
        connect(model, &KGradient::selectionChanged, this, &GradientBrushWidget::setSelectedStop);
        connect(model, &KGradient::gradientChanged, this, &GradientBrushWidget::showStopLocation);
    }
    connect(m_locationEdit, &KDoubleSliderEdit::valueUpdated, this, &GradientBrushWidget::applyStopLocation);
    syncFromModel();
}

// An empty stop is stored too, which makes the slider's edits do nothing; the slider then keeps
// showing the last location.
void GradientBrushWidget::setSelectedStop(const KGradientStop &stop)
{
    m_selected = stop;
    if (m_selected)
        showStopLocation();
}

void GradientBrushWidget::showStopLocation()
{
    if (!m_controller || !m_selected)
        return;
    const double x = m_selected.location();
    // Maps 0..1 onto -90..90 degrees: a stop at 0.25 shows as -45.
    m_location = float(m_background ? x * 180.0 - 90.0 : x);
    m_locationEdit->updateValue();
}

// The inverse of showStopLocation: -45 degrees gives 45 / 180 = 0.25. Latitudes outside the range
// end at 0 or 1. The new location goes through the stop itself and not through a controller
// setter.
void GradientBrushWidget::applyStopLocation()
{
    if (!m_controller || !m_selected)
        return;
    double x = double(m_location);
    if (m_background)
        x = m_location < -90.f ? 0.0 : m_location > 90.f ? 1.0 : (double(m_location) + 90.0) / 180.0;
    m_selected.setLocation(x);
}

void GradientBrushWidget::syncFromModel()
{
    if (!m_controller)
        return;
    BrushWidget::syncFromModel();
    // The angle slider exists only for brushes that are not a background. Stop locations are not
    // refreshed here; they follow the model's own signals.
    if (m_angleEdit && m_controller->gradientBrush()) {
        m_angle = m_controller->gradientBrush()->angle();
        m_angleEdit->updateValue();
    }
}

} // namespace hdri
} // namespace vyr

/*
 * Edits the direction a copy brush takes its content from, next to the shared rows. The two
 * sliders write into m_azimuth and m_inclination, and either one sends the pair to the controller.
 * A sync refills both members from the brush before the sliders are redrawn.
 */
#include "kscene/hdri/editor/panels/copybrushwidget.h"

#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/editor/controllers/kcopyctrl.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"

namespace vyr {
namespace hdri {

CopyBrushWidget::CopyBrushWidget(KCopyCtrl *controller) : BrushWidget(controller), m_controller(controller)
{
    m_azimuthEdit = new KDoubleSliderEdit(tr("Azimuth"), -180.f, 180.f, &m_azimuth, -180.f, 180.f, this);
    m_azimuthEdit->setQuantity(KDoubleSliderEdit::Degree);
    m_inclinationEdit = new KDoubleSliderEdit(tr("Inclination"), -90.f, 90.f, &m_inclination, -90.f, 90.f, this);
    m_inclinationEdit->setQuantity(KDoubleSliderEdit::Degree);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(blendModeWidget());
    layout->addWidget(colorModifierWidget(KColorModifierWidget::AllControls));
    layout->addWidget(m_azimuthEdit);
    layout->addWidget(m_inclinationEdit);
    // Runs before the sliders are connected, so filling them for the first time cannot send a
    // source back to the brush.
    syncFromModel();
    // One handler serves both sliders, since setSource needs both angles and the one not moved is
    // still in its member.
    auto source = [this](bool) {
        if (m_controller)
            m_controller->setSource(m_azimuth, m_inclination);
    };
    connect(m_azimuthEdit, &KDoubleSliderEdit::valueUpdated, this, source);
    connect(m_inclinationEdit, &KDoubleSliderEdit::valueUpdated, this, source);
}

// Unless the controller has a copy brush the whole sync is skipped, shared rows included, and the
// panel keeps its last values.
void CopyBrushWidget::syncFromModel()
{
    if (!m_controller || !m_controller->copyBrush())
        return;
    BrushWidget::syncFromModel();
    m_azimuth = m_controller->copyBrush()->sourceAzimuth();
    m_inclination = m_controller->copyBrush()->sourceInclination();
    m_azimuthEdit->updateValue();
    m_inclinationEdit->updateValue();
}

} // namespace hdri
} // namespace vyr

/*
 * Lays out the colour brush's rows and links the colour button to the controller. A picked colour
 * goes out through pushColor, and the controller's changed signal, connected in the base, comes
 * back through syncFromModel.
 */
#include "kscene/hdri/editor/panels/colorbrushwidget.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/editor/controllers/kcolorctrl.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "vyrwidgets/editors/kcolorwidget.h"

namespace vyr {
namespace hdri {

// Keeps its own typed controller pointer beside the base's, because setColor and colorBrush are
// reached through KColorCtrl.
ColorBrushWidget::ColorBrushWidget(KColorCtrl *controller) : BrushWidget(controller), m_controller(controller)
{
    m_color = new KColorWidget(QSize(64, 24), KColor(vyrColor(1.f, 1.f, 1.f)), this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Color"), this));
    row->addWidget(m_color);
    connect(m_color, &KColorWidget::colorUpdated, this, &ColorBrushWidget::pushColor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (controller && controller->isBackground()) {
        layout->addWidget(resolutionWidget());
        layout->addLayout(row);
        layout->addWidget(colorModifierWidget(KColorModifierWidget::Brightness));
    } else {
        layout->addLayout(row);
        layout->addWidget(colorModifierWidget(KColorModifierWidget::Brightness));
        layout->addWidget(blendModeWidget());
    }
    // Comes last because the sync fills m_color and the rows requested above; rows built later
    // would stay unfilled until the next change.
    syncFromModel();
}

void ColorBrushWidget::pushColor()
{
    if (m_controller)
        m_controller->setColor(m_color->color().getVyrColor());
}

// The base handles the lock and the shared rows; only the colour is added here.
void ColorBrushWidget::syncFromModel()
{
    BrushWidget::syncFromModel();
    if (m_controller && m_controller->colorBrush())
        m_color->setColor(KColor(m_controller->colorBrush()->color()));
}

} // namespace hdri
} // namespace vyr

/*
 * Keeps four exclusive radio buttons and one embedded brush panel in step with the map's
 * background. A click goes through chooseBackground to the map controller and swaps nothing here
 * by itself. The controller's backgroundReplaced signal then brings the new brush to
 * showBackground, which replaces the panel and checks the matching button. A lock on the
 * background's controller greys out the whole widget through updateEnabled.
 */
#include "kscene/hdri/editor/panels/backgroundproperties.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/map.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

namespace vyr {
namespace hdri {

BackgroundProperties::BackgroundProperties(KMapCtrl *mapCtrl, QWidget *parent) : QWidget(parent), m_mapCtrl(mapCtrl)
{
    m_color = new QRadioButton(tr("Color"));
    m_gradient = new QRadioButton(tr("Gradient"));
    m_sky = new QRadioButton(tr("Sun && Sky"));
    m_image = new QRadioButton(tr("Image"));
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);
    auto *layout = new QVBoxLayout(this);
    for (QRadioButton *b : {m_color, m_gradient, m_sky, m_image}) {
        m_buttons->addButton(b);
        layout->addWidget(b);
    }
    m_holder = new QVBoxLayout;
    layout->addLayout(m_holder, 0);
    layout->addStretch(0);
    // buttonClicked comes from user clicks only, so the setChecked calls in showBackground cannot
    // start another choice.
    connect(m_buttons, qOverload<QAbstractButton *>(&QButtonGroup::buttonClicked), this,
            &BackgroundProperties::chooseBackground);
    if (mapCtrl) {
        connect(mapCtrl, &KMapCtrl::backgroundReplaced, this, &BackgroundProperties::showBackground);
        // The signal reports later replacements only, so the present background is shown once by
        // hand.
        showBackground(mapCtrl->map() ? ConstBrushPtr(mapCtrl->map()->background()) : nullptr);
    }
}

void BackgroundProperties::chooseBackground(QAbstractButton *button)
{
    if (!m_mapCtrl)
        return;
    if (button == m_color) {
        m_mapCtrl->useColorBackground();
    } else if (button == m_gradient) {
        m_mapCtrl->useGradientBackground();
    } else if (button == m_sky) {
        m_mapCtrl->useSkyBackground();
    } else if (button == m_image && !m_mapCtrl->useImageBackground()) {
        // Asked only when useImageBackground returns false. The guarded controller pointer is
        // tested again afterwards, since the controller may go while the dialog is open.
        const QString name = KFileDialog::getOpenFileName(this, tr("Select Background Image"), QString(),
                                                          KImageInfo::imageFileTypesFilter());
        if (!name.isEmpty() && m_mapCtrl)
            m_mapCtrl->setBackgroundImage(name);
    }
}

void BackgroundProperties::showBackground(const ConstBrushPtr &brush)
{
    // Later, never at once: the switch may come from a button of that panel.
    if (m_brushPanel) {
        m_brushPanel->close();
        m_brushPanel->deleteLater();
        m_brushPanel = nullptr;
    }
    // Without this, a former background's controller that lives on would still drive
    // updateEnabled.
    if (m_background)
        disconnect(m_background, nullptr, this, nullptr);
    m_background = m_mapCtrl && brush ? m_mapCtrl->controller(brush) : nullptr;
    m_brushPanel = m_background ? m_background->createPropertiesWidget() : nullptr;
    const int kind = brush ? brush->kind() : -1;
    QRadioButton *button = kind == KindColor      ? m_color
                           : kind == KindGradient ? m_gradient
                           : kind == KindSky      ? m_sky
                           : kind == KindImage    ? m_image
                                                  : nullptr;
    if (button) {
        button->setChecked(true);
    } else if (QAbstractButton *checked = m_buttons->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted just for that call.
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
    }
    if (m_brushPanel)
        m_holder->addWidget(m_brushPanel);
    if (m_background)
        connect(m_background, &KElementCtrl::changed, this, &BackgroundProperties::updateEnabled);
    updateEnabled();
}

// With no controller for the background the widget is disabled as well, radio buttons included.
void BackgroundProperties::updateEnabled() { setEnabled(m_background && !m_background->isLocked()); }

} // namespace hdri
} // namespace vyr

/*
 * Edits a ColorModifier through a chosen set of sliders. Brightness writes straight into
 * m_modifier, contrast goes through m_contrastValue, and the other editors keep their own values
 * until modifier() collects and converts them. Each editor's signal is forwarded as
 * modifierChanged, on which the owner is expected to call modifier(). setModifier goes the other
 * way and fills the editors silently through refresh.
 */
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"

#include <limits>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "vyrwidgets/editors/kcolorslideredit.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"

namespace vyr {
namespace hdri {

KColorModifierWidget::KColorModifierWidget(QWidget *parent) : KColorModifierWidget(AllControls, parent) {}

// Editors are built only for the feature bits given. The pointers of the others are tested before
// use in modifier() and refresh().
KColorModifierWidget::KColorModifierWidget(int features, QWidget *parent) : QWidget(parent)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (features & Brightness) {
        // 0 to 5 is only the slider's starting range; the hard limits are the last two numbers,
        // with no upper bound and a lower one of zero unless negative gain is allowed.
        const float lower = (features & NegativeBrightness) ? -inf : 0.f;
        m_brightness = new KDoubleSliderEdit(tr("Brightness"), 0.f, 5.f, &m_modifier.gain, lower, inf, this);
        m_brightness->setAutoScaleRange(true, true);
        layout->addWidget(m_brightness);
        connect(m_brightness, &KDoubleSliderEdit::valueUpdated, this, &KColorModifierWidget::modifierChanged);
    }
    if (features & Contrast) {
        m_contrast = new KDoubleSliderEdit(tr("Contrast"), -1.f, 1.f, &m_contrastValue, -1.f,
                                           std::numeric_limits<float>::max(), this);
        m_contrast->setAutoScaleRange(true, true);
        layout->addWidget(m_contrast);
        connect(m_contrast, &KDoubleSliderEdit::valueUpdated, this, &KColorModifierWidget::modifierChanged);
    }
    const KColor red(QColor(255, 0, 0, 255), QString());
    if (features & Saturation) {
        m_saturation = new KColorSliderEdit(red, KColorSlider::RGBMode, tr("Saturation"), false, this);
        layout->addWidget(m_saturation);
        connect(m_saturation, &KColorSliderEdit::valueChanged, this, &KColorModifierWidget::modifierChanged);
    }
    if (features & Hue) {
        m_hue = new KColorSliderEdit(red, KColorSlider::HueMode, tr("Hue"), false, this);
        layout->addWidget(m_hue);
        connect(m_hue, &KColorSliderEdit::valueChanged, this, &KColorModifierWidget::modifierChanged);
    }
    if (features & Colorize) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Colorize:"), this));
        row->addStretch();
        m_colorize = new KColorWidget(QSize(64, 24), KColor(vyrColor(1.f, 1.f, 1.f)), this);
        m_colorize->setCaption(tr("Colorize"));
        row->addWidget(m_colorize);
        layout->addLayout(row);
        connect(m_colorize, &KColorWidget::colorUpdated, this, &KColorModifierWidget::modifierChanged);
    }
    // Shows the modifier's initial values, so that reading modifier() before any setModifier gives
    // them back.
    refresh();
}

// Not const, because it writes the editors' values into m_modifier first. Parts without an editor
// keep what setModifier stored, so a panel showing only brightness does not reset hue or
// saturation.
ColorModifier KColorModifierWidget::modifier()
{
    // Done even without a contrast slider: refresh took m_contrastValue from the same modifier's
    // gamma(), so the value just goes back.
    m_modifier.setGamma(m_contrastValue);
    if (m_colorize)
        m_modifier.colorize = m_colorize->color().getVyrColor();
    if (m_hue)
        m_modifier.hue = float(m_hue->value() / 360.0);
    if (m_saturation)
        m_modifier.saturation = float(m_saturation->value() * 0.02 - 1.0);
    return m_modifier;
}

void KColorModifierWidget::setModifier(const ColorModifier &modifier)
{
    m_modifier = modifier;
    refresh();
}

void KColorModifierWidget::refresh()
{
    // Blocks this widget's own signals, not the editors'. Their change signals still fire, but the
    // forwarded modifierChanged is held back, so the owner does not take a refresh for an edit or
    // read half-filled editors.
    const bool blocked = blockSignals(true);
    m_contrastValue = m_modifier.gamma();
    if (m_brightness)
        m_brightness->updateValue();
    if (m_contrast)
        m_contrast->updateValue();
    if (m_saturation)
        m_saturation->setValue((double(m_modifier.saturation) + 1.0) * 50.0);
    if (m_hue)
        m_hue->setValue(double(m_modifier.hue) * 360.0);
    if (m_colorize)
        m_colorize->setColor(KColor(m_modifier.colorize));
    blockSignals(blocked);
}

} // namespace hdri
} // namespace vyr

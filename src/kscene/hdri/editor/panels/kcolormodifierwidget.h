// The colour adjustment of a brush: brightness, contrast, saturation, hue
// and colorize colour of one ColorModifier, each control chosen by a flag.
// It holds a copy of the modifier; modifierChanged() follows the user's
// edits only, and the owner reads modifier() then.
#pragma once

#include <QtWidgets/QWidget>

#include "kscene/hdri/colormodifier.h"

class KColorSliderEdit;
class KColorWidget;
class KDoubleSliderEdit;

namespace vyr {
namespace hdri {

class KColorModifierWidget : public QWidget {
    Q_OBJECT
public:
    enum Feature {
        Brightness = 1,
        Contrast = 2,
        Saturation = 4,
        Hue = 8,
        Colorize = 16,
        NegativeBrightness = 32,
        AllControls = 31
    };

    explicit KColorModifierWidget(QWidget *parent = nullptr);
    KColorModifierWidget(int features, QWidget *parent);

    ColorModifier modifier();
    void setModifier(const ColorModifier &modifier);

    KDoubleSliderEdit *brightnessEdit() const { return m_brightness; }
    KDoubleSliderEdit *contrastEdit() const { return m_contrast; }
    KColorSliderEdit *saturationSlider() const { return m_saturation; }
    KColorSliderEdit *hueSlider() const { return m_hue; }
    KColorWidget *colorizeWidget() const { return m_colorize; }

signals:
    void modifierChanged();

private:
    void refresh();

    KDoubleSliderEdit *m_brightness = nullptr;
    KDoubleSliderEdit *m_contrast = nullptr;
    KColorSliderEdit *m_saturation = nullptr;
    KColorSliderEdit *m_hue = nullptr;
    KColorWidget *m_colorize = nullptr;
    ColorModifier m_modifier;
    float m_contrastValue = 0;
};

} // namespace hdri
} // namespace vyr

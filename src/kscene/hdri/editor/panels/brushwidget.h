// The common base of the brush panels: five rows every brush kind may use
// (blend mode, blur, colour adjustment, resolution, transform), each built
// on the first request and placed by the derived panel. Edits become calls
// of the brush controller's setters; a sync shows the brush again without
// sending anything back. Once the controller is gone the panel does nothing.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/hdri/editor/controllers/kbrushctrl.h"

class KAccordionWidget;
class KComboBox;
class KDoubleEdit;
class KDoubleSliderEdit;
class QtThumbWheel;

namespace vyr {
namespace hdri {

class KColorModifierWidget;

class BrushWidget : public QWidget {
    Q_OBJECT
public:
    explicit BrushWidget(KBrushCtrl *controller);

    QWidget *blendModeWidget();
    KDoubleSliderEdit *blurWidget();
    KColorModifierWidget *colorModifierWidget(int features);
    KColorModifierWidget *colorModifierWidget() { return colorModifierWidget(31); }
    QWidget *resolutionWidget();
    KAccordionWidget *transformWidget();

    KBrushCtrl *brushController() const { return m_controller; }
    KComboBox *blendModeCombo() const { return m_blendCombo; }
    KComboBox *resolutionCombo() const { return m_resolutionCombo; }
    QtThumbWheel *rotationWheel() const { return m_rotationWheel; }
    QtThumbWheel *tiltWheel() const { return m_tiltWheel; }
    KDoubleEdit *rotationEdit() const { return m_rotationEdit; }
    KDoubleEdit *tiltEdit() const { return m_tiltEdit; }

    virtual void syncFromModel();

    // Twice an angle to the nearest integer, halves going up.
    static int wheelValue(float degrees);

private:
    void syncResolution();

    QPointer<KBrushCtrl> m_controller;
    KComboBox *m_blendCombo = nullptr;
    QWidget *m_blendRow = nullptr;
    KColorModifierWidget *m_modifier = nullptr;
    KDoubleSliderEdit *m_blur = nullptr;
    KAccordionWidget *m_transform = nullptr;
    QtThumbWheel *m_rotationWheel = nullptr;
    QtThumbWheel *m_tiltWheel = nullptr;
    KDoubleEdit *m_rotationEdit = nullptr;
    KDoubleEdit *m_tiltEdit = nullptr;
    QWidget *m_resolutionRow = nullptr;
    KComboBox *m_resolutionCombo = nullptr;
    float m_blurValue = 0;
    float m_rotationValue = 0;
    float m_tiltValue = 0;
};

} // namespace hdri
} // namespace vyr

// The side panel of a pin: shape, half, radius, size, angle, rounded
// corner, falloff amount and kind, position, and the panel of the pin's
// brush in its "Color" section. Each edit is one pin-controller setter; the
// panel follows every change of the pin and sends nothing back then.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "kscene/hdri/element.h"

class KComboBox;
class KDoubleSliderEdit;
class KScaleWidget;
class QButtonGroup;
class QCheckBox;

namespace vyr {
namespace hdri {

class KElementCtrl;
class KPinCtrl;

class PinProperties : public QWidget {
    Q_OBJECT
public:
    explicit PinProperties(KPinCtrl *controller, QWidget *parent = nullptr);

    void syncFromModel();

    KDoubleSliderEdit *radiusEdit() const { return m_radiusEdit; }
    KDoubleSliderEdit *angleEdit() const { return m_angleEdit; }
    KDoubleSliderEdit *falloffEdit() const { return m_falloffEdit; }
    KDoubleSliderEdit *cornerEdit() const { return m_cornerEdit; }
    KDoubleSliderEdit *azimuthEdit() const { return m_azimuthEdit; }
    KDoubleSliderEdit *elevationEdit() const { return m_elevationEdit; }
    KScaleWidget *sizeWidget() const { return m_size; }
    QCheckBox *halfBox() const { return m_half; }
    KComboBox *falloffModeCombo() const { return m_falloffMode; }
    QButtonGroup *shapeButtons() const { return m_shapes; }
    QWidget *brushPanel() const { return m_brushPanel; }

private:
    void fillFalloffModes();
    void selectFalloffMode();
    void updateFalloffRange();

    QPointer<KPinCtrl> m_pin;
    QPointer<KElementCtrl> m_brush;
    float m_falloff = 0, m_radius = 0, m_angle = 0, m_corner = 0, m_azimuth = 0, m_elevation = 0;
    PinShape m_listedShape = PinShape::Circle;
    KDoubleSliderEdit *m_falloffEdit;
    KDoubleSliderEdit *m_radiusEdit;
    KDoubleSliderEdit *m_cornerEdit;
    KDoubleSliderEdit *m_azimuthEdit;
    KDoubleSliderEdit *m_elevationEdit;
    KDoubleSliderEdit *m_angleEdit;
    KScaleWidget *m_size;
    QCheckBox *m_half;
    KComboBox *m_falloffMode;
    QButtonGroup *m_shapes;
    QWidget *m_brushPanel = nullptr;
};

} // namespace hdri
} // namespace vyr

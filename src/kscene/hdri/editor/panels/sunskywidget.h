// The panel of a sun-and-sky brush: the place (a city of the location
// table or typed coordinates), the date, the time of day or a custom sun
// position, turbidity, sun size and ground colour, with the common brush
// rows. Every edit goes to the controller; a refresh only shows the brush.
#pragma once

#include "kscene/hdri/editor/panels/brushwidget.h"

class KColorWidget;
class KComboBox;
class KCoordinateEdit;
class KDateEdit;
class KDoubleSliderEdit;
class KTimeSliderEdit;
class QCheckBox;

namespace vyr {
namespace hdri {

class KSkyCtrl;

class SunSkyWidget : public BrushWidget {
    Q_OBJECT
public:
    explicit SunSkyWidget(KSkyCtrl *controller);

    void syncFromModel() override;

    KComboBox *locationBox() const { return m_location; }
    KCoordinateEdit *coordinateEdit() const { return m_coordinates; }
    KDateEdit *dateEdit() const { return m_date; }
    KTimeSliderEdit *timeSlider() const { return m_time; }
    QCheckBox *customBox() const { return m_custom; }
    KDoubleSliderEdit *turbiditySlider() const { return m_turbiditySlider; }
    KDoubleSliderEdit *azimuthSlider() const { return m_azimuthSlider; }
    KDoubleSliderEdit *inclinationSlider() const { return m_inclinationSlider; }
    KDoubleSliderEdit *sunSizeSlider() const { return m_sunSizeSlider; }
    KColorWidget *groundColor() const { return m_ground; }

private:
    float m_turbidity = 0, m_azimuth = 0, m_inclination = 0, m_sunSize = 0;
    KDoubleSliderEdit *m_turbiditySlider = nullptr;
    KDoubleSliderEdit *m_azimuthSlider = nullptr;
    KDoubleSliderEdit *m_inclinationSlider = nullptr;
    KDoubleSliderEdit *m_sunSizeSlider = nullptr;
    KCoordinateEdit *m_coordinates = nullptr;
    KColorWidget *m_ground = nullptr;
    KComboBox *m_location = nullptr;
    QCheckBox *m_custom = nullptr;
    KDateEdit *m_date = nullptr;
    KTimeSliderEdit *m_time = nullptr;
    // Guarded: the panel does nothing once the controller is gone.
    QPointer<KSkyCtrl> m_controller;
    bool m_refreshing = false;
};

} // namespace hdri
} // namespace vyr

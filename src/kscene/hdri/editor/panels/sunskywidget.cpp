/*
 * Builds the sun-and-sky panel and shows the state of its brush. The base class supplies the
 * resolution, colour, blur and transform parts, and this class adds place, date, time, sun and
 * ground controls around them. An edit calls a setter of the sky controller, and syncFromModel()
 * loads the brush back into the controls. Some controls also signal when they are set in code, so
 * a refresh blocks their signals or raises m_refreshing. The place is shown twice, as coordinates
 * and as a name that locationName() derives from them.
 */
#include "kscene/hdri/editor/panels/sunskywidget.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kskyctrl.h"
#include "kscene/hdri/editor/panels/kcolormodifierwidget.h"
#include "kscene/hdri/editor/panels/locations.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kcoordinateedit.h"
#include "vyrwidgets/editors/kdateedit.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/ktimeslideredit.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyr {
namespace hdri {

namespace {

// Makes a row with the label on the left. The label has stretch 1 and the control 0, so spare
// width goes to the label and the control keeps to the right. The returned layout has no parent:
// the caller has to add it to another layout, which then takes ownership.
QHBoxLayout *labelledRow(QWidget *owner, const QString &text, QWidget *control)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(text, owner), 1, Qt::AlignLeft);
    row->addWidget(control, 0);
    return row;
}

} // namespace

// Fills the controls before connecting them, so these first values do not reach the controller as
// edits. With a null controller the controls keep their defaults.
SunSkyWidget::SunSkyWidget(KSkyCtrl *controller) : BrushWidget(controller), m_controller(controller)
{
    const std::shared_ptr<BrushSky> brush = controller ? controller->brush() : nullptr;
    m_location = new KComboBox;
    const QVector<Location> &rows = locations();
    // Combo box row i is row i of locations(), and the handler below indexes the list with it.
    // Sorting the box or inserting extra rows would send the wrong place.
    for (int i = 0; i < rows.size(); ++i)
        m_location->insertItem(i, QIcon(), rows[i].name, QVariant::fromValue(rows[i]));
    m_location->setMaxVisibleItems(8);
    if (brush)
        m_location->setCurrentText(locationName(brush->latitude(), brush->longitude()));
    m_coordinates = new KCoordinateEdit;
    if (brush)
        m_coordinates->setCoordinates(brush->latitude(), brush->longitude());
    m_date = new KDateEdit;
    if (controller)
        m_date->setDate(controller->date());
    m_date->setDisplayFormat(QStringLiteral("MMM:dd:yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setAlignment(Qt::AlignRight);
    m_custom = new QCheckBox(tr("Custom Sun Position"));
    m_time = new KTimeSliderEdit(tr("Time"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    if (brush)
        m_time->setHour(brush->time());

    // Loaded before the sliders are created, since these get the addresses of the members. The sun
    // size is not read here and follows in the syncFromModel() call at the end.
    if (brush) {
        m_azimuth = brush->sunAzimuth();
        m_inclination = brush->sunInclination();
        m_turbidity = brush->turbidity();
    }
    m_azimuthSlider = new KDoubleSliderEdit(tr("Sun Azimuth"), -180.f, 180.f, &m_azimuth, -180.f, 180.f);
    m_azimuthSlider->setQuantity(KDoubleSliderEdit::Degree);
    m_inclinationSlider = new KDoubleSliderEdit(tr("Sun Inclination"), -90.f, 90.f, &m_inclination, -90.f, 90.f);
    m_inclinationSlider->setQuantity(KDoubleSliderEdit::Degree);
    m_turbiditySlider = new KDoubleSliderEdit(tr("Turbidity"), 1.f, 10.f, &m_turbidity, 1.f, 50.f);
    m_turbiditySlider->setAutoScaleRange(true, true);
    m_sunSizeSlider = new KDoubleSliderEdit(tr("Sun Size"), 0.f, 10.f, &m_sunSize, 0.f, 100.f);

    m_ground = new KColorWidget(QSize(64, 24), KColor(vyrColor(1.f, 1.f, 1.f)));
    m_ground->setCaption(tr("Ground Color"));
    auto *groundRow = new QHBoxLayout;
    groundRow->addWidget(new QLabel(tr("Ground Color")), 0);
    groundRow->addWidget(m_ground, 2);
    auto *colour = new KAccordionWidget(tr("Color"), QStringLiteral("ui.env.SunSky.Color_open"), true, false, true);
    // AllControls is 31, that is 1 + 2 + 4 + 8 + 16: brightness, contrast, saturation, hue and
    // colorize. NegativeBrightness, 32, is not included.
    colour->addWidget(colorModifierWidget(KColorModifierWidget::AllControls));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(resolutionWidget());
    layout->addLayout(labelledRow(this, tr("Location"), m_location));
    layout->addLayout(labelledRow(this, tr("Coordinates"), m_coordinates));
    layout->addLayout(labelledRow(this, tr("Date"), m_date));
    layout->addWidget(m_custom);
    layout->addWidget(m_time);
    layout->addWidget(m_azimuthSlider);
    layout->addWidget(m_inclinationSlider);
    layout->addWidget(m_turbiditySlider);
    layout->addWidget(m_sunSizeSlider);
    layout->addLayout(groundRow);
    layout->addWidget(colour);
    layout->addWidget(blurWidget());
    layout->addWidget(transformWidget());

    // currentIndexChanged is sent for changes in code as well, so m_refreshing keeps a refresh
    // from writing the place back. The range test also covers -1, the index for no selection.
    // Choosing Berlin sends (52.3, -13.25) and shows the same numbers in the coordinate edit. The
    // last argument is false for a place from the list and true for typed coordinates.
    connect(m_location, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int r) {
        const QVector<Location> &list = locations();
        if (m_refreshing || !m_controller || r < 0 || r >= list.size())
            return;
        m_controller->setLocation(list[r].latitude, list[r].longitude, false);
        m_coordinates->setCoordinates(list[r].latitude, list[r].longitude);
    });
    // Typed coordinates go straight to the controller. The combo box is not touched here; its name
    // follows with the next syncFromModel().
    connect(m_coordinates, &KCoordinateEdit::valueUpdated, this, [this] {
        float latitude = 0, longitude = 0;
        m_coordinates->coordinates(latitude, longitude);
        if (m_controller)
            m_controller->setLocation(latitude, longitude, true);
    });
    connect(m_date, &QDateTimeEdit::dateChanged, this, [this](const QDate &d) {
        if (m_controller)
            m_controller->setDate(d);
    });
    connect(m_time, &KTimeSliderEdit::valueUpdated, this, [this] {
        if (m_controller)
            m_controller->setTime(m_time->hours());
    });
    connect(m_turbiditySlider, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_controller)
            m_controller->setTurbidity(m_turbidity);
    });
    connect(m_sunSizeSlider, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_controller)
            m_controller->setSunSize(m_sunSize);
    });
    connect(m_azimuthSlider, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_controller)
            m_controller->setSunAzimuth(m_azimuth);
    });
    connect(m_inclinationSlider, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_controller)
            m_controller->setSunInclination(m_inclination);
    });
    // toggled is sent for setChecked() in code too, which is why the refresh blocks this box.
    connect(m_custom, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_controller)
            m_controller->setCustomSunPosition(on);
    });
    // The controller is the context object of this connection, so the link ends with it. A context
    // must not be null, hence the test.
    if (controller)
        connect(m_ground, &KColorWidget::colorUpdated, controller, [this](const KColor &c) {
            if (m_controller)
                m_controller->setGroundColor(c);
        });
    // Inside this constructor the virtual call runs this class's version. A call from the base
    // constructor could not reach it, so the first load has to happen here, after the controls
    // exist.
    syncFromModel();
}

// Shows the brush in the controls, the base class's part first. It returns before touching
// anything when the controller is gone or has no brush.
void SunSkyWidget::syncFromModel()
{
    if (!m_controller || !m_controller->brush())
        return;
    BrushWidget::syncFromModel();
    const std::shared_ptr<BrushSky> &brush = m_controller->brush();
    // Stops the location handler while the combo box is changed below. It has to be lowered again
    // at the end: a return added in between would leave the list unable to set a place.
    m_refreshing = true;
    m_turbidity = brush->turbidity();
    m_turbiditySlider->updateValue();
    {
        // setDate() would send dateChanged and so call the controller's setDate(). The former
        // block state is restored, so that an outer block stays in force.
        const bool blocked = m_date->blockSignals(true);
        m_date->setDate(m_controller->date());
        m_date->blockSignals(blocked);
    }
    m_time->setHour(brush->time());
    m_coordinates->setCoordinates(brush->latitude(), brush->longitude());
    // The name is derived from the coordinates, so a place that was typed in and matches no city
    // selects "Custom".
    m_location->setCurrentText(locationName(brush->latitude(), brush->longitude()));
    m_azimuth = brush->sunAzimuth();
    m_inclination = brush->sunInclination();
    m_azimuthSlider->updateValue();
    m_inclinationSlider->updateValue();
    const bool custom = brush->hasCustomSunPosition();
    {
        const bool blocked = m_custom->blockSignals(true);
        m_custom->setChecked(custom);
        m_custom->blockSignals(blocked);
    }
    // The two angle sliders and the time slider are alternatives. The angles were loaded above
    // even if hidden, so they already hold the brush's values when the custom position is turned
    // on.
    m_azimuthSlider->setVisible(custom);
    m_inclinationSlider->setVisible(custom);
    m_time->setVisible(!custom);
    m_sunSize = brush->sunSizeMultiplier();
    m_sunSizeSlider->updateValue();
    m_ground->setColor(KColor(brush->groundColor()));
    m_refreshing = false;
}

} // namespace hdri
} // namespace vyr

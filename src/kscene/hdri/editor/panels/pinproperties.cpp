/*
 * Builds the side panel of a pin and keeps it and the pin in step. The numeric edits are tied to
 * float members: an edit's signal makes a lambda pass the member to a setter of the pin
 * controller. In the other direction the controller's changed signal runs syncFromModel(), which
 * copies the pin's state into the members and then refreshes the widgets. The falloff list depends
 * on the pin's shape and the falloff limits depend on the chosen mode, so the list is filled
 * first, the mode selected next and the limits set last.
 */
#include "kscene/hdri/editor/panels/pinproperties.h"

#include <limits>

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kscalewidget.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyr {
namespace hdri {

namespace {

// Pairs a label with the mode it stands for. The label is translated when the combo box is filled,
// and the mode travels as the item's data.
struct FalloffItem {
    const char *text;
    Falloff kind;
};
// The modes offered for a circular pin. Labels such as "Linear" and "From Edge" occur in the
// rectangle table too with other enumerators, so a mode has to be identified by its data and not
// by its text.
constexpr FalloffItem kCircleFalloffs[] = {
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "From Edge"), Falloff::RadialEdge},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Linear"), Falloff::RadialLinear},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Quadratic"), Falloff::RadialQuadratic},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Exponential"), Falloff::RadialGauss},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Circular"), Falloff::RadialCosine},
};
// The modes offered for a rectangular pin. The labels do not follow the enumerator names: "Linear"
// stands for SquareGauss and "Exponential" for SquareGauss2.
constexpr FalloffItem kRectangleFalloffs[] = {
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "From Edge"), Falloff::SquareEdge},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Rectangular"), Falloff::SquareRect},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Linear"), Falloff::SquareGauss},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Quadratic"), Falloff::SquareQuadratic},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Exponential"), Falloff::SquareGauss2},
    {QT_TRANSLATE_NOOP("vyr::hdri::PinProperties", "Circular"), Falloff::SquareOld},
};

// Tells the modes whose amount is kept within 0 to 1. SquareGauss belongs here because it is the
// mode listed as "Linear" for rectangles.
bool isLinearOrQuadratic(Falloff f)
{
    return f == Falloff::RadialLinear || f == Falloff::RadialQuadratic || f == Falloff::SquareGauss ||
           f == Falloff::SquareQuadratic;
}

} // namespace

// Creates the widgets, lays them out, connects them and finally loads the pin. A null controller
// still gives a complete panel, whose edits then do nothing.
PinProperties::PinProperties(KPinCtrl *controller, QWidget *parent) : QWidget(parent), m_pin(controller)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    m_brush = controller ? controller->brushController() : nullptr;

    // The edit receives the address of m_radius and works on that member directly. The other
    // numeric edits are bound in the same way, so a new value from the pin has to be stored in the
    // member before the widget is refreshed.
    m_radiusEdit = new KDoubleSliderEdit(tr("Radius"), 0.f, 90.f, &m_radius, 0.f, 180.f);
    m_radiusEdit->setAutoScaleRange(true, true);
    m_angleEdit = new KDoubleSliderEdit(tr("Angle"), -180.f, 180.f, &m_angle, -180.f, 180.f);
    m_angleEdit->setQuantity(KDoubleSliderEdit::Degree);
    m_falloffEdit = new KDoubleSliderEdit(tr("Falloff"), 0.f, 1.f, &m_falloff, 0.f, inf);
    m_falloffEdit->setAutoScaleRange(true, true);
    m_cornerEdit = new KDoubleSliderEdit(tr("Rounded Corner"), 0.f, 1.f, &m_corner, 0.f, 1.f);
    m_azimuthEdit = new KDoubleSliderEdit(tr("Azimuth"), -180.f, 180.f, &m_azimuth, -180.f, 180.f);
    m_azimuthEdit->setQuantity(KDoubleSliderEdit::Degree);
    m_elevationEdit = new KDoubleSliderEdit(tr("Elevation"), -90.f, 90.f, &m_elevation, -90.f, 90.f);
    m_elevationEdit->setQuantity(KDoubleSliderEdit::Degree);
    m_size = new KScaleWidget(tr("Size"));
    m_size->setLimits(true, 1e-5f, 1e-5f, 100.f, 100.f);
    m_size->setAutoScaleRange(false, true);
    m_half = new QCheckBox(tr("Half"));
    m_falloffMode = new KComboBox;
    // The button ids are the PinShape values. The click handler can therefore compare the id with
    // a shape, and syncFromModel() can find the button from the pin's shape.
    m_shapes = new QButtonGroup(this);
    auto *circle = new QRadioButton(tr("Circular"));
    auto *rectangle = new QRadioButton(tr("Rectangular"));
    m_shapes->addButton(circle, int(PinShape::Circle));
    m_shapes->addButton(rectangle, int(PinShape::Rectangle));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *shapeRow = new QHBoxLayout;
    shapeRow->addWidget(circle);
    shapeRow->addWidget(rectangle);
    layout->addLayout(shapeRow);
    layout->addWidget(m_half);
    layout->addWidget(m_radiusEdit);
    layout->addWidget(m_size);
    auto *color = new KAccordionWidget(tr("Color"), QStringLiteral("ui.env.PinProperties.color_open"), true, false, true);
    // The brush controller supplies its own panel. Without a brush, or when it supplies none, the
    // section stays empty and brushPanel() returns null.
    if (m_brush) {
        m_brushPanel = m_brush->createPropertiesWidget();
        if (m_brushPanel)
            color->addWidget(m_brushPanel);
    }
    layout->addWidget(color);
    auto *adjustments = new KAccordionWidget(tr("Adjustments"), QStringLiteral("ui.env.PinProperties.adjustments_open"),
                                             true, false, true);
    adjustments->addWidget(m_angleEdit);
    adjustments->addWidget(m_cornerEdit);
    adjustments->addWidget(m_falloffEdit);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(tr("Falloff Mode")));
    modeRow->addWidget(m_falloffMode);
    adjustments->addLayout(modeRow);
    layout->addWidget(adjustments);
    auto *transforms = new KAccordionWidget(tr("Transforms"), QStringLiteral("ui.env.PinProperties.transforms_open"),
                                            true, false, true);
    transforms->addWidget(m_azimuthEdit);
    transforms->addWidget(m_elevationEdit);
    layout->addWidget(transforms);
    layout->addStretch();

    // The new value is read from the member, so the bool argument is ignored. m_pin is a QPointer
    // and becomes null when the controller is destroyed, which turns a late edit into a no-op.
    connect(m_radiusEdit, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_pin)
            m_pin->setRadius(m_radius);
    });
    connect(m_angleEdit, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_pin)
            m_pin->setRotation(m_angle);
    });
    connect(m_falloffEdit, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_pin)
            m_pin->setFalloff(m_falloff);
    });
    connect(m_cornerEdit, &KDoubleSliderEdit::valueUpdated, this, [this](bool) {
        if (m_pin)
            m_pin->setCornerRadius(m_corner);
    });
    // Shared by two edits because the controller takes the position as a pair. Moving one slider
    // sends the other coordinate as it was last edited or synchronised.
    auto position = [this](bool) {
        if (m_pin)
            m_pin->setPosition(m_azimuth, m_elevation);
    };
    connect(m_azimuthEdit, &KDoubleSliderEdit::valueUpdated, this, position);
    connect(m_elevationEdit, &KDoubleSliderEdit::valueUpdated, this, position);
    connect(m_size, &KScaleWidget::scaleUpdated, this, [this](float w, float h) {
        if (m_pin)
            m_pin->setSize(w, h);
    });
    connect(m_half, &QCheckBox::stateChanged, this, [this] {
        if (m_pin)
            m_pin->setHalf(m_half->isChecked());
    });
    // idClicked comes from clicks, not from setChecked(), so showing the pin's shape in
    // syncFromModel() does not convert the pin.
    connect(m_shapes, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_pin)
            return;
        if (id == int(PinShape::Circle))
            m_pin->makeCircle();
        else if (id == int(PinShape::Rectangle))
            m_pin->makeRectangle();
    });
    // activated is sent for a choice by the user and not for setCurrentIndex(), so selecting the
    // mode in code does not write it back. The limits are adapted here once the setter reports
    // success.
    connect(m_falloffMode, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (m_pin && index != -1 && m_pin->setFalloffMode(Falloff(m_falloffMode->itemData(index).toInt())))
            updateFalloffRange();
    });
    if (controller)
        connect(controller, &KElementCtrl::changed, this, &PinProperties::syncFromModel);
    syncFromModel();
}

// Refills the list for m_listedShape, which the caller has to set first. Adding the first item to
// an empty combo box makes it current, so selectFalloffMode() must follow to show the pin's real
// mode. A shape with no table leaves the list empty.
void PinProperties::fillFalloffModes()
{
    m_falloffMode->clear();
    if (m_listedShape == PinShape::Circle)
        for (const FalloffItem &item : kCircleFalloffs)
            m_falloffMode->addItem(tr(item.text), int(item.kind));
    else if (m_listedShape == PinShape::Rectangle)
        for (const FalloffItem &item : kRectangleFalloffs)
            m_falloffMode->addItem(tr(item.text), int(item.kind));
}

// Looks the pin's mode up by its data: RadialQuadratic, for example, is index 2 of the circle
// list. A mode that is not listed gives -1, which clears the selection. The caller must have
// checked that the controller and its pin exist.
void PinProperties::selectFalloffMode()
{
    const int index = m_falloffMode->findData(int(m_pin->pin()->falloffType()));
    if (index != m_falloffMode->currentIndex()) {
        m_falloffMode->setCurrentIndex(index);
        updateFalloffRange();
    }
}

// Fits the amount to the mode. Linear and quadratic modes get fixed limits of 0 to 1, the others
// allow up to 100 with automatic scaling: going from "Linear" to "Exponential" raises the upper
// limit from 1 to 100.
void PinProperties::updateFalloffRange()
{
    if (!m_pin || !m_pin->pin())
        return;
    if (isLinearOrQuadratic(m_pin->pin()->falloffType())) {
        m_falloffEdit->setAutoScaleRange(false, true);
        m_falloffEdit->setLimits(0.f, 1.f);
        m_falloffEdit->setRange(0.f, 1.f);
    } else {
        m_falloffEdit->setAutoScaleRange(true, true);
        m_falloffEdit->setLimits(0.f, 100.f);
    }
}

// Loads the whole panel from the pin, and leaves it as it is when there is no controller or pin. A
// lock on the pin or, through the recursive test, above it disables the panel.
void PinProperties::syncFromModel()
{
    if (!m_pin || !m_pin->pin())
        return;
    const PinPtr &pin = m_pin->pin();
    setEnabled(!pin->isLockedRecursive());
    // The list is rebuilt when the shape differs from the listed one. The count test is needed for
    // the first run: m_listedShape starts as Circle, so a circular pin would otherwise never get
    // its entries.
    if (pin->shape() != m_listedShape || m_falloffMode->count() == 0) {
        m_listedShape = pin->shape();
        fillFalloffModes();
    }
    const bool rectangle = pin->shape() == PinShape::Rectangle;
    m_radiusEdit->setVisible(pin->shape() == PinShape::Circle);
    m_angleEdit->setVisible(rectangle || pin->isHalf());
    m_size->setVisible(rectangle);
    m_cornerEdit->setVisible(rectangle);
    // The members must be assigned before the loop below, because updateValue() takes no argument
    // and the edits know the values through the pointers they were given.
    m_radius = pin->radius();
    m_falloff = pin->falloff();
    m_angle = pin->rotation();
    m_corner = pin->cornerRadius();
    m_azimuth = pin->azimuth();
    m_elevation = pin->inclination();
    for (KDoubleSliderEdit *edit : {m_radiusEdit, m_falloffEdit, m_angleEdit, m_cornerEdit, m_azimuthEdit, m_elevationEdit})
        edit->updateValue();
    m_size->set(pin->width(), pin->height(), 1.f);
    if (QAbstractButton *b = m_shapes->button(int(pin->shape())))
        b->setChecked(true);
    // stateChanged is also sent for a setChecked() in code, so without the block the refresh would
    // call setHalf() on the pin. The earlier block state is put back instead of a plain false, to
    // respect a caller that had already blocked the box.
    const bool blocked = m_half->blockSignals(true);
    m_half->setChecked(pin->isHalf());
    m_half->blockSignals(blocked);
    selectFalloffMode();
}

} // namespace hdri
} // namespace vyr

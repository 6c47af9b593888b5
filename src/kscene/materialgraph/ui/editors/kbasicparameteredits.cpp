/*
 * Moves a value between the Variant that holder() returns and the widgets that edit it. updateEdit
 * reads the Variant and refreshes the widgets; a change by the user goes the other way, into the
 * Variant and on to listeners through valueChanged, with the float editor leaving that to
 * pushFloat. holder() may be null, so it is tested before use. The slider editors check the base
 * type first and return without building widgets when it does not fit, so their later methods test
 * the widget pointers.
 */
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"

#include <cmath>
#include <limits>

#include <QtCore/QDebug>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/ui/drop/ktextureicon.h"
#include "vyrwidgets/basic/kiconcheckbox.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/knumberedits.h"

namespace vyrMaterialGraph {

namespace {

// The lowest float is the negated maximum, because numeric_limits<float>::min() is the smallest
// positive normal number.
constexpr float kLowest = -std::numeric_limits<float>::max();
constexpr float kHighest = std::numeric_limits<float>::max();
// Stands in for the value of a float editor whose parameter has no Variant, so that it is not
// mistaken for a real 0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

QString nameOf(const ShaderParameterPtr &p) { return p ? p->name() : QStringLiteral("?"); }

} // namespace

// ---- bool

KBoolParameterEdit::KBoolParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter)
    : KParameterEdit(node, parameter)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_checkBox = new KIconCheckBox(displayLabel(), this);
    m_checkBox->setObjectName(parameter ? parameter->name() : QString());
    // Set before the signal is connected, so that loading the first value is not reported as a
    // change.
    m_checkBox->setChecked(holder() && holder()->toBool());
    layout->addWidget(m_checkBox);
    connect(m_checkBox, &QCheckBox::toggled, this, [this] {
        if (vyr::Variant *v = holder())
            v->setBool(m_checkBox->isChecked());
        emit valueChanged();
    });
}

// The connection state is ignored: the box stays usable with an input connected.
void KBoolParameterEdit::updateEdit(bool)
{
    // toggled also fires when the code changes the box; unblocked, a refresh would write the value
    // back and emit valueChanged.
    const QSignalBlocker block(m_checkBox);
    m_checkBox->setChecked(holder() && holder()->toBool());
}

// ---- combo

KComboEdit::KComboEdit(KShaderNode *node, const ShaderParameterPtr &parameter) : KParameterEdit(node, parameter)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_combo = new KComboBox(this);
    m_combo->setFixedWidth(140);
    m_combo->setObjectName(parameter ? parameter->name() : QString());
    m_row->addWidget(label(), 0, Qt::AlignLeft);
    m_row->addWidget(m_combo, 0, Qt::AlignRight);
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, &KComboEdit::activated);
}

void KComboEdit::addChoice(const QString &text, int value)
{
    m_combo->addItem(text, value);
    // Keeps the limit ten above the number of entries, so the popup is not held to Qt's default of
    // ten visible rows as choices are added.
    m_combo->setMaxVisibleItems(m_combo->count() + 10);
}

void KComboEdit::setChoices(const QList<QPair<QString, int>> &choices)
{
    for (const auto &c : choices)
        addChoice(c.first, c.second);
}

bool KComboEdit::hasChoice(int value) const { return m_combo->findData(value) >= 0; }

// findData returns the first match or -1. An unknown value therefore changes nothing, and of two
// entries with the same value the first one goes.
void KComboEdit::removeChoice(int value)
{
    const int i = m_combo->findData(value);
    if (i >= 0)
        m_combo->removeItem(i);
}

void KComboEdit::addWidget(QWidget *widget)
{
    if (widget)
        m_row->addWidget(widget);
}

// The stored value is the item's data, not its position, so choices can be added in any order and
// with gaps between their values.
void KComboEdit::activated(int index)
{
    const int value = m_combo->itemData(index).toInt();
    vyr::Variant *v = holder();
    // QComboBox emits activated even when the user picks the current entry again; the comparison
    // keeps that from counting as a change. Without a Variant there is nothing to compare, and
    // valueChanged is still emitted.
    if (v && v->toInt() == value)
        return;
    if (v)
        v->setInt(value);
    emit valueChanged();
}

void KComboEdit::updateEdit(bool)
{
    const QSignalBlocker block(m_combo);
    // A value that is not among the choices gives index -1, which leaves the combo box with no
    // selection. Without a Variant the entry for 0 is looked up.
    m_combo->setCurrentIndex(m_combo->findData(holder() ? holder()->toInt() : 0));
}

// ---- float

KFloatParameterEdit::KFloatParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label,
                                         QWidget *parent)
    : KParameterEdit(node, parameter, label, parent)
{
    // Base type 3 is float. After this return m_slider stays null and the editor is an empty
    // widget whose setters do nothing.
    if (parameterBaseType(parameter) != 3) {
        qDebug() << "Trying to construct a KFloatParameterWidget from a non float parameter" << nameOf(parameter);
        return;
    }
    // The range is what the slider spans, the limits are what a value may reach. Both start with
    // defaults that the calls below can overwrite.
    float rangeMin = 0.f, rangeMax = 5.f;
    float limitMin = kLowest, limitMax = kHighest;
    parameter->floatLimits(limitMin, limitMax);
    // An angle that declares no range gets a full turn around zero rather than 0 to 5.
    if (!parameter->floatRange(rangeMin, rangeMax) && parameter->unit() == ShaderParameter::UnitDegree) {
        rangeMin = -180.f;
        rangeMax = 180.f;
    }
    // Cuts the range to the limits. With the default range 0 to 5 and limits 0 to 1 the slider
    // spans 0 to 1.
    rangeMin = std::max(rangeMin, limitMin);
    rangeMax = std::min(rangeMax, limitMax);
    m_value = holder() ? holder()->toFloat() : kNaN;

    // The slider edit gets the address of m_value, so the field must be set before updateValue()
    // is called. this->label() is the base class's label; the plain name would be the constructor
    // argument, which may be null.
    m_slider = new KDoubleSliderEdit(this->label(), rangeMin, rangeMax, &m_value, limitMin, limitMax, this,
                                     textureIcon());
    m_slider->setObjectName(parameter->name());
    if (node)
        m_slider->setUnit(node->unitManager());
    m_slider->setQuantity(quantityFor());
    // A range that already fills the limits has no room to grow, so scaling stays off: after the
    // cut to 0 to 1 above, both pairs are equal and this passes false.
    m_slider->setAutoScaleRange(!(rangeMin == limitMin && rangeMax == limitMax), true);
    m_slider->setDecimalsIsAbsolute(false);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_slider, 1);
    connect(m_slider, &KDoubleSliderEdit::valueUpdated, this, &KFloatParameterEdit::push);
    connect(m_slider, &KDoubleSliderEdit::sliderReleased, this, &KFloatParameterEdit::sliderReleased);
}

// The parameter's unit matters only on nodes that use length units; for others the quantity is 0.
// updateEdit asks again on each refresh, so a change on the node is picked up there.
int KFloatParameterEdit::quantityFor() const
{
    return m_node && m_node->usesLengthUnits() && m_parameter ? m_parameter->unit() : 0;
}

void KFloatParameterEdit::setRange(float lower, float upper)
{
    if (m_slider)
        m_slider->setRange(lower, upper);
}

void KFloatParameterEdit::setLimits(float lower, float upper)
{
    if (m_slider)
        m_slider->setLimits(lower, upper);
}

void KFloatParameterEdit::setSuffix(const QString &suffix)
{
    if (m_slider)
        m_slider->setSuffix(suffix);
}

void KFloatParameterEdit::adjustSliderRange()
{
    if (m_slider)
        m_slider->adjustSliderRange();
}

bool KFloatParameterEdit::isSliderDown() const { return m_slider && m_slider->isSliderDown(); }

void KFloatParameterEdit::setAutoScaleRange(bool on)
{
    if (m_slider)
        m_slider->setAutoScaleRange(on, true);
}

// Copies the other slider's range but not its limits; nothing happens if either editor has no
// slider.
void KFloatParameterEdit::setRangeFrom(const KFloatParameterEdit *other)
{
    if (m_slider && other && other->m_slider)
        m_slider->setRange(other->m_slider->rangeMinimum(), other->m_slider->rangeMaximum());
}

// Pins the slider to exactly the limits. Automatic scaling is switched off too, as it could
// otherwise move the range away from them.
void KFloatParameterEdit::setLimitsAndRange(float lower, float upper)
{
    if (!m_slider)
        return;
    m_slider->setLimits(lower, upper);
    m_slider->setRange(lower, upper);
    m_slider->setAutoScaleRange(false, false);
}

void KFloatParameterEdit::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    // The flag takes effect in updateEdit, where it is combined with the connection state, so the
    // editor is refreshed rather than enabled here directly.
    m_editable = editable;
    pull();
}

void KFloatParameterEdit::push() { pushFloat(m_value); }

void KFloatParameterEdit::updateEdit(bool inputConnected)
{
    if (!m_slider)
        return;
    m_value = holder() ? holder()->toFloat() : kNaN;
    m_slider->updateValue();
    // A connected input supplies the value, so the slider is locked even when the editor is
    // editable.
    m_slider->setSliderEditEnabled(m_editable && !inputConnected);
    m_slider->setQuantity(quantityFor());
}

// ---- int

KIntegerParameterEdit::KIntegerParameterEdit(KShaderNode *node, const ShaderParameterPtr &parameter, QLabel *label,
                                             QWidget *parent)
    : KParameterEdit(node, parameter, label, parent)
{
    // Base type 6 is int. On a mismatch both m_slider and m_edit stay null.
    if (parameterBaseType(parameter) != 6) {
        qDebug() << "Trying to construct a KIntegerParameterWidget from a non integer parameter"
                 << nameOf(parameter);
        return;
    }
    // The limits bound the number box and the range bounds the slider, so the box can offer values
    // far outside the slider's default 0 to 256.
    int32_t limitMin = -2147483647, limitMax = 2147483647;
    int32_t rangeMin = 0, rangeMax = 256;
    parameter->intLimits(limitMin, limitMax);
    parameter->intRange(rangeMin, rangeMax);
    m_value = holder() ? holder()->toInt() : 0;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Both widgets are given the address of the same m_value. Whichever one the user moves, the
    // other has only to be told to read it again.
    m_edit = new KIntegerEdit(this, limitMin, limitMax, &m_value);
    m_edit->setFixedWidth(80);
    m_edit->setObjectName(parameter->name() + QStringLiteral(".box"));
    m_slider = new KIntegerSlider(this, rangeMin, rangeMax, &m_value);
    m_slider->setObjectName(parameter->name());
    m_slider->setContentsMargins(0, 0, 0, 0);
    m_slider->setMinimumWidth(100);
    m_slider->setFocusPolicy(Qt::FocusPolicy(14));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(this->label(), 1, Qt::AlignLeft);
    row->addWidget(textureIcon(), 0, Qt::AlignRight);
    row->addWidget(m_edit, 0, Qt::AlignRight);
    layout->addLayout(row);
    layout->addWidget(m_slider, 1);
    connect(m_slider, &KIntegerSlider::valueUpdated, this, &KIntegerParameterEdit::sliderUpdated);
    connect(m_edit, &KIntegerEdit::valueUpdated, this, &KIntegerParameterEdit::editUpdated);
}

void KIntegerParameterEdit::setEditRange(int lower, int upper)
{
    if (m_edit)
        m_edit->setLimits(lower, upper);
}

void KIntegerParameterEdit::setSliderRange(int lower, int upper)
{
    if (m_slider)
        m_slider->setRange(lower, upper);
}

void KIntegerParameterEdit::write()
{
    if (vyr::Variant *v = holder())
        v->setInt(m_value);
    emit valueChanged();
}

// The slider has already changed m_value, so the box is refreshed before the value is written;
// editUpdated does the same the other way round.
void KIntegerParameterEdit::sliderUpdated()
{
    m_edit->updateValue();
    write();
}

void KIntegerParameterEdit::editUpdated()
{
    m_slider->updateValue();
    write();
}

void KIntegerParameterEdit::updateEdit(bool inputConnected)
{
    if (!m_slider)
        return;
    m_value = holder() ? holder()->toInt() : 0;
    m_edit->updateValue();
    m_slider->updateValue();
    m_edit->setEnabled(!inputConnected);
    m_slider->setEnabled(!inputConnected);
}

// ---- light intensity

KLightIntensityEdit::KLightIntensityEdit(KShaderNode *node, const ShaderParameterPtr &intensity,
                                         const ShaderParameterPtr &unit, QWidget *parent)
    : KParameterEdit(node, intensity, nullptr, parent), m_unit(unit)
{
    // The unit is written by push, so a parameter that takes its value only from an input is
    // refused along with a missing or invalid one.
    if (!unit || !unit->isValid() || unit->hasFlag(ShaderParameter::InputOnly)) {
        qDebug() << "KLightIntensityWidget: Invalid unit parameter supplied";
        return;
    }
    const int32_t unitType = parameterBaseType(unit);
    if (parameterBaseType(intensity) != 3 || (unitType != 6 && unitType != 7)) {
        qDebug() << "KLightIntensityWidget: intensity must be float and unit must be an int or a bool";
        return;
    }
    float rangeMin = 0.f, rangeMax = 5.f;
    float limitMin = kLowest, limitMax = kHighest;
    intensity->floatLimits(limitMin, limitMax);
    intensity->floatRange(rangeMin, rangeMax);

    m_unitCombo = new KComboBox(this);
    m_unitCombo->setObjectName(unit->name());
    // The position in the list is the stored value: Watt 0, Lumen 1, Lux 2. Reordering the entries
    // would change the meaning of saved units.
    m_unitCombo->addItem(tr("Watt"));
    m_unitCombo->addItem(tr("Lumen"));
    QString tip = tr("Watt: Light output is specified as Radiant Flux. This is not electric power.") +
                  QLatin1Char('\n') + tr("Lumen: Light output is specified as Luminous Flux.");
    // A bool unit can tell only two entries apart, so Lux is offered for an int unit alone.
    if (unitType == 6) {
        m_unitCombo->addItem(tr("Lux"));
        tip += QLatin1Char('\n') +
               tr("Lux: Light output is specified as Luminous Emittance (Lumen per Square Meter).");
    }
    m_unitCombo->setToolTip(tip);
    connect(m_unitCombo, QOverload<int>::of(&QComboBox::activated), this, &KLightIntensityEdit::push);

    // The unit combo takes the place beside the slider that the float editor gives to the texture
    // icon; the icon is added as a trailing widget instead.
    m_slider = new KDoubleSliderEdit(label(), rangeMin, rangeMax, &m_value, limitMin, limitMax, this,
                                     m_unitCombo);
    m_slider->setObjectName(intensity->name());
    m_slider->addTrailingWidget(textureIcon());
    m_slider->setAutoScaleRange(true, true);
    m_slider->setDecimalsIsAbsolute(false);
    connect(m_slider, &KDoubleSliderEdit::valueUpdated, this, &KLightIntensityEdit::push);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider);
}

// Serves both the slider and the unit combo, so each change writes intensity and unit together and
// emits valueChanged once. The number is not converted when the unit changes.
void KLightIntensityEdit::push()
{
    if (!m_slider)
        return;
    if (vyr::Variant *v = holder())
        v->setFloat(m_value);
    if (vyr::Variant *u = m_unit->value()) {
        if (parameterBaseType(m_unit) == 6)
            u->setInt(m_unitCombo->currentIndex());
        else
            u->setBool(m_unitCombo->currentIndex() == 1);
    }
    emit valueChanged();
}

void KLightIntensityEdit::updateEdit(bool inputConnected)
{
    if (!m_slider)
        return;
    m_value = holder() ? holder()->toFloat() : kNaN;
    m_slider->updateValue();
    m_slider->setSliderEditEnabled(!inputConnected);
    const vyr::Variant *u = m_unit->value();
    int index = 0;
    // The reverse of push: an int unit of 2 selects Lux, a bool true selects Lumen, and a unit
    // without a value falls back to Watt.
    if (u)
        index = parameterBaseType(m_unit) == 6 ? u->toInt() : (u->toBool() ? 1 : 0);
    const QSignalBlocker block(m_unitCombo);
    m_unitCombo->setCurrentIndex(index);
}

} // namespace vyrMaterialGraph

/*
 * Joins a number field and a slider over one float, held in the caller's variable or in m_own.
 * Slider moves and finished edits write through m_value and emit valueUpdated(); code that changes
 * the variable itself calls updateValue() to refresh the controls. The limits clamp what the user
 * enters, while the range says what the slider's ends stand for and can be widened by fitRange()
 * to take in a value. The float stays unconverted, as units come in just where text is made or
 * read.
 */
#include "vyrwidgets/editors/kdoubleslideredit.h"

#include <cmath>
#include <limits>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "vyrcore/kunitmanager.h"
#include "vyrwidgets/editors/knumbertext.h"
#include "vyrwidgets/editors/ksliderbar.h"

namespace {

// The slider works in whole positions from 0 to this, so a drag resolves a thousandth of the
// range.
constexpr int kSteps = 1000;

// The smallest of 1, 2, 5 times a power of ten at least x (x > 0).
double niceCeil(double x)
{
    // Zero, negative and non-finite input comes back unchanged, as its logarithm gives no usable
    // power of ten.
    if (!(x > 0.0) || !std::isfinite(x))
        return x;
    // For 34 the power is 10 and 50 is the first step that reaches it; for 0.07 the power is 0.01
    // and the result is 0.1.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    // The small tolerance keeps a rounding error from pushing an input that is already a step,
    // such as 200, up to the next one.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= x * (1.0 - 1e-9))
            return m * p;
    return 10.0 * p;
}

const char *unitName(int unit)
{
    // Indexed by the unit manager's display unit, so the order here has to follow that numbering.
    // Numbers outside 0 to 7 give an empty name.
    static const char *const names[] = {"mm", "cm", "m", "km", "in", "ft", "yd", "mi"};
    return unit >= 0 && unit < 8 ? names[unit] : "";
}

} // namespace

KDoubleSliderEdit::KDoubleSliderEdit(const QString &label, float minimum, float maximum, float *value,
                                     float lowerLimit, float upperLimit, QWidget *parent, QWidget *trailing)
    : QWidget(parent)
{
    build(label.isEmpty() ? nullptr : new QLabel(label, this), minimum, maximum, value, lowerLimit, upperLimit,
          trailing);
}

KDoubleSliderEdit::KDoubleSliderEdit(QLabel *label, float minimum, float maximum, float *value, float lowerLimit,
                                     float upperLimit, QWidget *parent, QWidget *trailing)
    : QWidget(parent)
{
    build(label, minimum, maximum, value, lowerLimit, upperLimit, trailing);
}

KDoubleSliderEdit::~KDoubleSliderEdit() = default;

void KDoubleSliderEdit::build(QLabel *label, float minimum, float maximum, float *value, float lowerLimit,
                              float upperLimit, QWidget *trailing)
{
    // A caller's variable has to outlive this widget, since it is read at each refresh and written
    // at each edit.
    m_value = value ? value : &m_own;
    m_label = label;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(5);
    if (label)
        m_row->addWidget(label, 1, Qt::AlignLeft);
    else
        m_row->addStretch(1);
    m_edit = new QLineEdit(this);
    m_edit->setFixedWidth(80);
    m_edit->setAlignment(Qt::AlignRight);
    m_row->addWidget(m_edit, 0, Qt::AlignRight);
    column->addLayout(m_row);
    m_slider = new KSliderBar(this);
    m_slider->setRange(0, kSteps);
    column->addWidget(m_slider);
    // Has to follow the adding of m_edit, because the widget's place is looked up from the field's
    // place in the row.
    if (trailing)
        addTrailingWidget(trailing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_limitMin = qMin(lowerLimit, upperLimit);
    m_limitMax = qMax(lowerLimit, upperLimit);
    // Comes after the controls and limits are set, since it reads the value and redraws both
    // controls.
    setRange(minimum, maximum);
    connect(m_slider, &KSliderBar::moved, this, &KDoubleSliderEdit::sliderMoved);
    connect(m_slider, &KSliderBar::released, this, &KDoubleSliderEdit::sliderReleased);
    connect(m_edit, &QLineEdit::editingFinished, this, &KDoubleSliderEdit::editFinished);
}

void KDoubleSliderEdit::addTrailingWidget(QWidget *widget)
{
    if (!widget)
        return;
    // Before the number field.
    m_row->insertWidget(m_row->indexOf(m_edit), widget, 0, Qt::AlignRight);
}

void KDoubleSliderEdit::setRange(float minimum, float maximum)
{
    // The base pair remembers the range as given, so that a range widened later can shrink back to
    // it. Bounds in the wrong order are swapped.
    m_baseMin = m_rangeMin = qMin(minimum, maximum);
    m_baseMax = m_rangeMax = qMax(minimum, maximum);
    if (m_autoScale)
        fitRange(*m_value, false);
    showValue();
}

// New limits apply to later edits; the current value is left as it is, even outside them.
void KDoubleSliderEdit::setLimits(float lower, float upper)
{
    m_limitMin = qMin(lower, upper);
    m_limitMax = qMax(lower, upper);
    showValue();
}

void KDoubleSliderEdit::setAutoScaleRange(bool on, bool backToBase)
{
    m_autoScale = on;
    m_backToBase = backToBase;
    if (on)
        fitRange(*m_value, false);
    showValue();
}

void KDoubleSliderEdit::adjustSliderRange()
{
    // Forcing starts from the base range, so this can shrink a widened range as well as widen it,
    // with auto scaling off too.
    fitRange(*m_value, true);
    showValue();
}

void KDoubleSliderEdit::fitRange(float value, bool force)
{
    if (!std::isfinite(value))
        return;
    // Starting from the base bounds lets the range shrink once the value returns; starting from
    // the current ones means it can just grow.
    double lo = (m_backToBase || force) ? m_baseMin : m_rangeMin;
    double hi = (m_backToBase || force) ? m_baseMax : m_rangeMax;
    // With a range of 0 to 10, a value of 34 moves the upper bound to 50, or to 40 if that is the
    // limit. A value of 60 above a limit of 40 still gets 60, so the bound never falls short of
    // the value. Zero or less becomes the bound itself, as niceCeil() needs a positive number.
    if (value > hi)
        hi = value > 0.f ? qMax(double(value), qMin(double(m_limitMax), niceCeil(double(value)))) : double(value);
    // The mirror image: -34 moves the lower bound to -50, but not past the lower limit unless the
    // value itself lies there.
    if (value < lo)
        lo = value < 0.f ? qMin(double(value), qMax(double(m_limitMin), -niceCeil(-double(value)))) : double(value);
    m_rangeMin = float(lo);
    m_rangeMax = float(hi);
}

void KDoubleSliderEdit::setDecimals(int decimals)
{
    m_decimals = qMax(0, decimals);
    showValue();
}

void KDoubleSliderEdit::setDecimalsIsAbsolute(bool absolute)
{
    m_absolute = absolute;
    showValue();
}

void KDoubleSliderEdit::setQuantity(int quantity)
{
    if (quantity == m_quantity)
        return;
    m_quantity = quantity;
    showValue();
}

// Null is accepted; lengths are then shown as stored and without a unit.
void KDoubleSliderEdit::setUnit(KUnitManager *units)
{
    m_units = units;
    showValue();
}

void KDoubleSliderEdit::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    showValue();
}

void KDoubleSliderEdit::setSliderEditEnabled(bool enabled)
{
    m_slider->setEnabled(enabled);
    m_edit->setEnabled(enabled);
}

bool KDoubleSliderEdit::isSliderEditEnabled() const { return m_slider->isEnabled() && m_edit->isEnabled(); }

void KDoubleSliderEdit::updateValue()
{
    // Fitting waits while the handle is held, because a new range would give the position under
    // the pointer another value.
    if (m_autoScale && !m_slider->isSliderDown())
        fitRange(*m_value, false);
    showValue();
}

bool KDoubleSliderEdit::isSliderDown() const { return m_slider->isSliderDown(); }

double KDoubleSliderEdit::toDisplay(double value) const
{
    return m_quantity == Length && m_units ? m_units->toDisplay(value) : value;
}

double KDoubleSliderEdit::fromDisplay(double value) const
{
    return m_quantity == Length && m_units ? m_units->fromDisplay(value) : value;
}

QString KDoubleSliderEdit::unitSuffix() const
{
    // A set suffix replaces just the text of the unit; lengths are still converted.
    if (!m_suffix.isEmpty())
        return m_suffix;
    switch (m_quantity) {
    case Length:
        return m_units && m_units->displayUnit() >= 0 ? QLatin1Char(' ') + QLatin1String(unitName(m_units->displayUnit()))
                                                      : QString();
    case Nanometre: return QStringLiteral(" nm");
    case Degree: return QString(QChar(0x00B0));
    default: return QString();
    }
}

QString KDoubleSliderEdit::displayText(float value) const
{
    if (std::isnan(value))
        return QString();
    return knumbertext::format(toDisplay(value), m_decimals, m_absolute) + unitSuffix();
}

void KDoubleSliderEdit::showValue()
{
    const float v = *m_value;
    // What the user is typing stays until the field is left.
    if (!(m_edit->hasFocus() && m_edit->isModified()))
        m_edit->setText(displayText(v));
    // Equal bounds would divide by zero, and a non-finite value has no place on the slider, so
    // both put it at 0.
    if (std::isfinite(v) && m_rangeMax > m_rangeMin) {
        // In a range of 0 to 50 the value 20 gives 0.4 and position 400. A value outside the range
        // holds the slider at the nearer end while the field shows the true number.
        const double t = qBound(0.0, (double(v) - m_rangeMin) / (double(m_rangeMax) - m_rangeMin), 1.0);
        m_slider->setPosition(int(qRound64(t * kSteps)));
    } else {
        m_slider->setPosition(0);
    }
}

void KDoubleSliderEdit::sliderMoved(int position)
{
    const double t = double(position) / kSteps;
    // The reverse of showValue(): position 400 in a range of 0 to 50 gives 20.
    float v = float(m_rangeMin + t * (double(m_rangeMax) - m_rangeMin));
    // The range may reach beyond the limits, so the slider's value is clamped as well.
    v = qBound(m_limitMin, v, m_limitMax);
    *m_value = v;
    // Written without the check in showValue(), so a drag replaces half-typed text and clears its
    // modified mark.
    m_edit->setText(displayText(v));
    emit valueUpdated(false);
}

void KDoubleSliderEdit::editFinished()
{
    // Untouched text is not read back, as it may carry fewer digits than the value and would
    // change it.
    if (!m_edit->isModified())
        return;
    // Has to come before showValue(), which leaves a focused and modified field alone; after Enter
    // the raw text would stay.
    m_edit->setModified(false);
    double typed = 0.0;
    if (!knumbertext::parse(m_edit->text(), typed)) {
        showValue();
        return;
    }
    float v = float(fromDisplay(typed));
    if (std::isnan(v)) {
        showValue();
        return;
    }
    // A typed 120 with an upper limit of 100 is stored as 100, and infinity ends at the limit too.
    v = qBound(m_limitMin, v, m_limitMax);
    // Compared before the write, and after clamping, so typing past a limit the value already has
    // counts as no change.
    const bool changed = v != *m_value;
    *m_value = v;
    if (m_autoScale)
        fitRange(v, false);
    // Redraws even without a change, so that typed text returns to its usual form with the unit.
    // The signal comes last, when value, range and controls agree.
    showValue();
    if (changed)
        emit valueUpdated(true);
}

/*
 * Binds a spin box, a slider and a text field to a number through a pointer, or to a member of the
 * editor's own when the pointer is null. A user edit writes the number and then emits
 * valueUpdated(), while updateValue() carries it the other way, silently. The two integer editors
 * write at once, whereas the text field parses and clamps its text when editing finishes.
 */
#include "vyrwidgets/editors/knumberedits.h"

#include <cmath>

#include <QtCore/QLocale>

#include "vyrwidgets/editors/knumbertext.h"

KIntegerEdit::KIntegerEdit(QWidget *parent, int minimum, int maximum, int *value)
    : QSpinBox(parent), m_value(value ? value : &m_own)
{
    // Numbers read the same in every locale; a value counts once the field
    // is left or stepped, not at every key.
    setLocale(QLocale::c());
    setKeyboardTracking(false);
    setLimits(minimum, maximum);
    updateValue();
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &KIntegerEdit::userChanged);
}

void KIntegerEdit::setLimits(int minimum, int maximum)
{
    // setRange() may clamp the shown value and emit valueChanged. The flag keeps that out of the
    // bound number: with 50 bound and limits 0 to 10 the box shows 10 and the number stays 50.
    m_updating = true;
    setRange(minimum, maximum);
    m_updating = false;
}

void KIntegerEdit::updateValue()
{
    m_updating = true;
    setValue(*m_value);
    m_updating = false;
}

void KIntegerEdit::userChanged(int value)
{
    if (m_updating)
        return;
    *m_value = value;
    emit valueUpdated();
}

KIntegerSlider::KIntegerSlider(QWidget *parent, int minimum, int maximum, int *value)
    : KSliderBar(parent), m_value(value ? value : &m_own)
{
    setRange(minimum, maximum);
    updateValue();
    connect(this, &KSliderBar::moved, this, [this](int position) {
        *m_value = position;
        emit valueUpdated();
    });
}

void KIntegerSlider::updateValue() { setPosition(*m_value); }

void KIntegerSlider::stepBy(int delta)
{
    // Starts from the bound number rather than the handle, so 50 in a range of 0 to 10 steps to
    // 10.
    const int next = qBound(minimum(), *m_value + delta, maximum());
    if (next == *m_value)
        return;
    *m_value = next;
    setPosition(next);
    emit valueUpdated();
}

KDoubleEdit::KDoubleEdit(QWidget *parent, float minimum, float maximum, float *value)
    : QLineEdit(parent), m_value(value ? value : &m_own), m_minimum(qMin(minimum, maximum)),
      m_maximum(qMax(minimum, maximum))
{
    setAlignment(Qt::AlignRight);
    updateValue();
    connect(this, &QLineEdit::editingFinished, this, &KDoubleEdit::finished);
}

void KDoubleEdit::setRange(float minimum, float maximum)
{
    m_minimum = qMin(minimum, maximum);
    m_maximum = qMax(minimum, maximum);
}

void KDoubleEdit::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    updateValue();
}

void KDoubleEdit::setDecimals(int decimals)
{
    m_decimals = qMax(0, decimals);
    updateValue();
}

void KDoubleEdit::updateValue()
{
    // Text the user is still typing is not overwritten.
    if (hasFocus() && isModified())
        return;
    setText(std::isnan(*m_value) ? QString() : knumbertext::format(*m_value, m_decimals, true) + m_suffix);
}

void KDoubleEdit::finished()
{
    if (!isModified())
        return;
    // Cleared before updateValue(), which would otherwise return early while the field keeps the
    // focus after Enter.
    setModified(false);
    double typed = 0.0;
    if (!knumbertext::parse(text(), typed) || std::isnan(typed)) {
        updateValue();
        return;
    }
    const float v = qBound(m_minimum, float(typed), m_maximum);
    // A NaN in the bound number differs from every typed value, so the first valid entry counts as
    // a change.
    const bool changed = v != *m_value;
    *m_value = v;
    updateValue();
    if (changed)
        emit valueUpdated();
}

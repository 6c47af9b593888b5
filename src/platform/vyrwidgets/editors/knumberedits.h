// Editors of one number of the caller's, bound by pointer (which must
// outlive them): a spin box and a slider of an int, a field of a float.
// valueUpdated() follows the user's edits only; updateValue() shows the
// number again without it.
#pragma once

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include "vyrwidgets/editors/ksliderbar.h"

class KIntegerEdit : public QSpinBox {
    Q_OBJECT
public:
    KIntegerEdit(QWidget *parent, int minimum, int maximum, int *value);

    void setLimits(int minimum, int maximum);
    void updateValue();

signals:
    void valueUpdated();

private:
    void userChanged(int value);

    int m_own = 0;
    int *m_value;
    bool m_updating = false;
};

class KIntegerSlider : public KSliderBar {
    Q_OBJECT
public:
    KIntegerSlider(QWidget *parent, int minimum, int maximum, int *value);

    void updateValue();
    // Steps of the step buttons and keys; 1 at first.
    void setSingleStep(int step) { m_step = step > 0 ? step : 1; }
    int singleStep() const { return m_step; }
    // One step up or down, clamped into the range; valueUpdated only when
    // the value changed.
    void singleStepIncrease() { stepBy(m_step); }
    void singleStepDecrease() { stepBy(-m_step); }

signals:
    void valueUpdated();

private:
    void stepBy(int delta);

    int m_own = 0;
    int *m_value;
    int m_step = 1;
};

class KDoubleEdit : public QLineEdit {
    Q_OBJECT
public:
    KDoubleEdit(QWidget *parent, float minimum, float maximum, float *value);

    void setRange(float minimum, float maximum);
    void setSuffix(const QString &suffix);
    void setDecimals(int decimals);
    void updateValue();

signals:
    void valueUpdated();

private:
    void finished();

    float m_own = 0.f;
    float *m_value;
    float m_minimum, m_maximum;
    QString m_suffix;
    int m_decimals = 3;
};

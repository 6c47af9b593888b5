// A labelled slider over one channel of a colour model with a number field:
// the hue (0 to 360 degrees) or the saturation (0 to 100) of the colour it
// was made from, painted as its ramp. valueChanged() follows the user's
// edits only; setValue() shows a value without it and keeps it exactly.
#pragma once

#include <QtWidgets/QWidget>

#include "vyrcore/kcolor.h"

class QSlider;
class QSpinBox;

class KColorSlider : public QWidget {
    Q_OBJECT
public:
    enum Mode { RedMode = 0, GreenMode = 1, BlueMode = 2, HueMode = 3, RGBMode = 4 };
};

class KColorSliderEdit : public QWidget {
    Q_OBJECT
public:
    // Mode 3 a hue slider, 4 a saturation slider; `vertical` lays the
    // slider upright.
    KColorSliderEdit(const KColor &color, int mode, const QString &label, bool vertical, QWidget *parent = nullptr);

    int mode() const { return m_mode; }
    int minimum() const { return 0; }
    int maximum() const;
    double value() const;
    void setValue(double value);
    QSlider *slider() const { return m_slider; }
    QSpinBox *spinBox() const { return m_spin; }

signals:
    void valueChanged(double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void userChanged(int value);

    KColor m_color;
    int m_mode;
    QSlider *m_slider;
    QSpinBox *m_spin;
    double m_value = 0;
    bool m_showing = false;
};

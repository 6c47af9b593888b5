// A labelled time of day: a slider over the day in minutes and a time
// field. valueUpdated() follows the user's edits only; setHour() shows a
// time without it.
#pragma once

#include <QtWidgets/QWidget>

class QSlider;
class QTimeEdit;

class KTimeSliderEdit : public QWidget {
    Q_OBJECT
public:
    explicit KTimeSliderEdit(const QString &label, QWidget *parent = nullptr);

    void setDisplayFormat(const QString &format);
    // Hours in [0, 24); values outside wrap.
    void setHour(float hours);
    float hours() const { return m_hours; }
    QSlider *slider() const { return m_slider; }
    QTimeEdit *timeEdit() const { return m_edit; }

signals:
    void valueUpdated();

private:
    void userSet(int minutes);

    QSlider *m_slider;
    QTimeEdit *m_edit;
    float m_hours = 0;
    bool m_showing = false;
};

/*
 * Keeps a time of day in hours and shows it in a slider and a time field, both in whole minutes.
 * An edit in either one reaches userSet(), which calls setHour() to bring both into line and then
 * emits valueUpdated().
 */
#include "vyrwidgets/editors/ktimeslideredit.h"

#include <cmath>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTimeEdit>

namespace {
constexpr int kDayMinutes = 24 * 60;
}

KTimeSliderEdit::KTimeSliderEdit(const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, this), 0, 0);
    m_edit = new QTimeEdit(this);
    m_edit->setLocale(QLocale::c());
    m_edit->setKeyboardTracking(false);
    layout->addWidget(m_edit, 0, 1, Qt::AlignRight);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kDayMinutes - 1);
    m_slider->setPageStep(60);
    layout->addWidget(m_slider, 1, 0, 1, 2);
    connect(m_slider, &QSlider::valueChanged, this, &KTimeSliderEdit::userSet);
    connect(m_edit, &QTimeEdit::timeChanged, this, [this](const QTime &t) {
        if (t.isValid())
            userSet(t.hour() * 60 + t.minute());
    });
    setHour(0);
}

void KTimeSliderEdit::setDisplayFormat(const QString &format) { m_edit->setDisplayFormat(format); }

void KTimeSliderEdit::setHour(float hours)
{
    if (!std::isfinite(hours))
        return;
    // fmod() keeps the sign, so a negative remainder is moved up by a day: -1.5 becomes 22.5,
    // shown as 22:30.
    m_hours = std::fmod(hours, 24.f);
    if (m_hours < 0)
        m_hours += 24.f;
    // Rounding can reach 1440, which the remainder turns into 0: 23.995 hours shows as 00:00. The
    // stored hours keep their fraction.
    const int minutes = int(std::lround(double(m_hours) * 60.0)) % kDayMinutes;
    // Both setters below signal their changes at once; the flag makes userSet() ignore them, so
    // neither control's rounded minutes overwrite m_hours.
    m_showing = true;
    m_slider->setValue(minutes);
    m_edit->setTime(QTime(minutes / 60, minutes % 60));
    m_showing = false;
}

void KTimeSliderEdit::userSet(int minutes)
{
    if (m_showing)
        return;
    setHour(float(minutes) / 60.f);
    emit valueUpdated();
}

/*
 * Keeps a slider and a number field in step over one value. Both controls report to userChanged(),
 * which copies the number to the other control and emits valueChanged(); setValue() moves both
 * without a signal. The shared flag m_showing marks changes made by the code itself, so the
 * controls do not set each other off.
 */
#include "vyrwidgets/editors/kcolorslideredit.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

KColorSliderEdit::KColorSliderEdit(const KColor &color, int mode, const QString &label, bool vertical,
                                   QWidget *parent)
    : QWidget(parent), m_color(color), m_mode(mode)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, this));
    m_slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
    // maximum() depends on m_mode, which the initialiser list has already set.
    m_slider->setRange(0, maximum());
    m_slider->installEventFilter(this);
    m_spin = new QSpinBox(this);
    m_spin->setRange(0, maximum());
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_spin);
    connect(m_slider, &QSlider::valueChanged, this, &KColorSliderEdit::userChanged);
    connect(m_spin, qOverload<int>(&QSpinBox::valueChanged), this, &KColorSliderEdit::userChanged);
}

int KColorSliderEdit::maximum() const { return m_mode == KColorSlider::HueMode ? 360 : 100; }

double KColorSliderEdit::value() const { return m_value; }

void KColorSliderEdit::setValue(double value)
{
    m_showing = true;
    // The exact number is kept while the controls show it rounded: 33.4 appears as 33 and value()
    // still gives 33.4 until the user edits. In hue mode 400 is cut to 360.
    m_value = qBound(0.0, value, double(maximum()));
    const int v = qRound(m_value);
    m_slider->setValue(v);
    m_spin->setValue(v);
    m_showing = false;
}

void KColorSliderEdit::userChanged(int value)
{
    if (m_showing)
        return;
    // One of these two calls changes nothing, as that control sent the signal; the other would
    // call back into this method without the flag.
    m_showing = true;
    m_slider->setValue(value);
    m_spin->setValue(value);
    m_showing = false;
    m_value = double(value);
    emit valueChanged(m_value);
}

// The slider's groove shows the channel's ramp behind the handle.
bool KColorSliderEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the slider's own painting. The ramp goes down first, and the base
    // class lets the event go on, so the slider draws its handle on top.
    if (watched == m_slider && event->type() == QEvent::Paint) {
        QPainter p(m_slider);
        // Takes the middle third of the height: of 30 pixels, 10 are left free above and 10 below.
        const QRect r = m_slider->rect().adjusted(2, m_slider->height() / 3, -2, -m_slider->height() / 3);
        QLinearGradient ramp(r.topLeft(), r.topRight());
        const QColor base = m_color.isValid() ? m_color.getDisplayColor() : QColor(Qt::red);
        for (int i = 0; i <= 6; ++i) {
            const double t = i / 6.0;
            // The hue ramp runs from red round the wheel to almost red again. The saturation ramp
            // runs from white to the full hue; a grey has hue -1, which is raised to 0 and so
            // gives a red ramp.
            ramp.setColorAt(t, m_mode == KColorSlider::HueMode ? QColor::fromHsvF(t * 0.999, 1, 1)
                                                              : QColor::fromHsvF(qMax(0.0, base.hsvHueF()), t, 1));
        }
        p.fillRect(r, ramp);
    }
    return QWidget::eventFilter(watched, event);
}

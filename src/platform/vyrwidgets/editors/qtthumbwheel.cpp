/*
 * Draws a ribbed wheel and turns pointer travel into the value of a QAbstractSlider. A press
 * records the pointer and the value; each move then computes the value afresh from those two
 * through dragged(), which wraps or clamps it. The mouse wheel uses the same path by setting the
 * recorded value itself. The ratio is in pixels per step and also sets how far the drawn ribs
 * turn.
 */
#include "vyrwidgets/editors/qtthumbwheel.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

QtThumbWheel::QtThumbWheel(QWidget *parent) : QAbstractSlider(parent)
{
    setFocusPolicy(Qt::WheelFocus);
    setOrientation(Qt::Horizontal);
}

QtThumbWheel::QtThumbWheel(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                           QWidget *parent)
    : QtThumbWheel(parent)
{
    // The range comes before the value, which the slider clamps: against the default 0 to 99, a
    // value of 500 would end as 99.
    setRange(minimum, maximum);
    setPageStep(pageStep);
    setOrientation(orientation);
    setValue(value);
}

void QtThumbWheel::setTransmissionRatio(double ratio)
{
    // The floor keeps the divisor in dragged() above zero; a ratio that is infinite or NaN becomes
    // 1.
    m_ratio = std::isfinite(ratio) ? std::max(ratio, 0.01) : 1.0;
}

QSize QtThumbWheel::sizeHint() const { return orientation() == Qt::Horizontal ? QSize(120, 16) : QSize(16, 120); }

QSize QtThumbWheel::minimumSizeHint() const { return orientation() == Qt::Horizontal ? QSize(30, 10) : QSize(10, 30); }

// y grows downwards, so it is negated to make an upward drag raise the value.
int QtThumbWheel::along(const QPoint &p) const { return orientation() == Qt::Horizontal ? p.x() : -p.y(); }

int QtThumbWheel::dragged(int delta) const
{
    // At ratio 2, a drag of 10 pixels is 5 steps. Counting from the press keeps rounding errors
    // from adding up over many small moves. The sums are in long long, so they cannot overflow
    // before the clamp.
    const long long steps = std::llround(delta / m_ratio);
    const long long lo = minimum(), hi = maximum();
    long long v = m_pressValue + steps;
    if (m_wraps && hi > lo) {
        const long long count = hi - lo + 1;
        // The second remainder handles values below the minimum, as % keeps the sign. In 0 to 9,
        // 13 becomes 3 and -1 becomes 9.
        v = lo + ((v - lo) % count + count) % count;
    }
    return int(std::clamp(v, lo, hi));
}

void QtThumbWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_pressAt = along(event->pos());
    m_pressValue = value();
    setSliderDown(true);
    event->accept();
}

void QtThumbWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Outside the widget the value holds, but the drag goes on once the pointer returns.
    if (m_limited && !rect().contains(event->pos()))
        return;
    setSliderPosition(dragged(along(event->pos()) - m_pressAt));
    update();
}

void QtThumbWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    setSliderDown(false);
    update();
}

void QtThumbWheel::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return;
    // dragged() counts from the recorded value, so the current one is stored first.
    m_pressValue = value();
    // Steps are turned into pixels because dragged() divides by the ratio again: 3 notches at
    // single step 1 and ratio 2 make 6 pixels, hence 3 steps.
    setValue(dragged(int(std::lround(notches * singleStep() * m_ratio))));
    event->accept();
}

void QtThumbWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool horizontal = orientation() == Qt::Horizontal;
    QLinearGradient shade(r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
    const QColor mid = palette().color(isEnabled() ? QPalette::Button : QPalette::Window);
    shade.setColorAt(0, mid.darker(160));
    shade.setColorAt(0.5, mid.lighter(120));
    shade.setColorAt(1, mid.darker(160));
    p.fillRect(r, shade);
    // Ribs on a drum: spaced by the cosine of their angle, turning with the value.
    const double length = horizontal ? r.width() : r.height();
    // Pixels of travel over the drum's radius give the angle in radians: at length 100 and ratio
    // 1, a value of 50 turns it by 1.
    const double turn = double(value()) * m_ratio / (length / 2.0);
    p.setPen(palette().color(QPalette::Dark));
    const int ribs = 16;
    for (int i = 0; i < ribs; ++i) {
        const double angle = std::fmod(turn + i * M_PI / ribs, M_PI);
        // Projects the angle onto the face: 0 lies at one end, a quarter turn in the middle and a
        // half turn at the other end, so the ribs crowd towards the ends.
        const double at = (1.0 - std::cos(angle)) / 2.0 * length;
        if (horizontal)
            p.drawLine(QPointF(r.left() + at, r.top() + 2), QPointF(r.left() + at, r.bottom() - 2));
        else
            p.drawLine(QPointF(r.left() + 2, r.top() + at), QPointF(r.right() - 2, r.top() + at));
    }
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(r);
}

/*
 * Maps the pointer's x to an integer position and draws the handle at the matching place. Mouse
 * and key input goes through moveTo(), which clamps, stores, repaints and emits moved();
 * setRange() and setPosition() change the same position silently. The position stays within the
 * range throughout. A drag runs from pressed() through the moves to released(), with m_down set in
 * between.
 */
#include "vyrwidgets/editors/ksliderbar.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {
constexpr int kHandle = 10;
constexpr int kHeight = 16;
} // namespace

KSliderBar::KSliderBar(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KSliderBar::setRange(int minimum, int maximum)
{
    // Limits given in reverse are swapped, as qBound() needs them in order. The position is then
    // pulled into the new range without a signal.
    m_minimum = qMin(minimum, maximum);
    m_maximum = qMax(minimum, maximum);
    m_position = qBound(m_minimum, m_position, m_maximum);
    update();
}

void KSliderBar::setPosition(int position)
{
    position = qBound(m_minimum, position, m_maximum);
    if (position == m_position)
        return;
    m_position = position;
    update();
}

int KSliderBar::positionAt(int x) const
{
    // The handle's centre travels the width less one handle, half a handle in from each end. The
    // floor of 1 avoids dividing by zero in a very narrow widget.
    const int span = qMax(1, width() - kHandle);
    const double t = qBound(0.0, double(x - kHandle / 2) / span, 1.0);
    // At width 110 and range 0 to 1000, x = 55 is 50 of 100 pixels along, which gives 500;
    // xOf(500) leads back to 55.
    return m_minimum + int(qRound64(t * (m_maximum - m_minimum)));
}

int KSliderBar::xOf(int position) const
{
    const int span = qMax(1, width() - kHandle);
    // An empty range has no length to divide by, so its handle rests at the left end.
    const double t = m_maximum > m_minimum ? double(position - m_minimum) / (m_maximum - m_minimum) : 0.0;
    return kHandle / 2 + int(qRound64(t * span));
}

QSize KSliderBar::sizeHint() const { return QSize(120, kHeight); }

QSize KSliderBar::minimumSizeHint() const { return QSize(40, kHeight); }

void KSliderBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const int cy = height() / 2;
    const QRectF groove(kHandle / 2.0, cy - 2, width() - kHandle, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::Mid));
    p.drawRoundedRect(groove, 2, 2);
    const int x = xOf(m_position);
    p.setBrush(isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    p.drawRoundedRect(QRectF(groove.left(), cy - 2, x - groove.left(), 4), 2, 2);
    p.setBrush(isEnabled() ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Dark));
    p.drawEllipse(QRectF(x - kHandle / 2.0, cy - kHandle / 2.0, kHandle, kHandle));
}

void KSliderBar::moveTo(int position)
{
    position = qBound(m_minimum, position, m_maximum);
    // Repeated moves on one position, or keys pressed at an end, emit nothing.
    if (position == m_position)
        return;
    // Stored before the signal, so a slot that calls position() reads the new value.
    m_position = position;
    update();
    emit moved(position);
}

void KSliderBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_down = true;
    // Sent before the first moveTo(), so a listener learns of the drag before its first change.
    emit pressed();
    moveTo(positionAt(event->pos().x()));
    event->accept();
}

void KSliderBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_down) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    moveTo(positionAt(event->pos().x()));
    event->accept();
}

void KSliderBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_down || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The last move happens while m_down is still set, so its moved() arrives before released()
    // and isSliderDown() is still true.
    moveTo(positionAt(event->pos().x()));
    m_down = false;
    emit released();
    event->accept();
}

void KSliderBar::keyPressEvent(QKeyEvent *event)
{
    // A tenth of the range, at least 1: 100 for 0 to 1000, and 1 for 0 to 5, where the division
    // gives 0.
    const int page = qMax(1, (m_maximum - m_minimum) / 10);
    switch (event->key()) {
    case Qt::Key_Left: case Qt::Key_Down: moveTo(m_position - 1); break;
    case Qt::Key_Right: case Qt::Key_Up: moveTo(m_position + 1); break;
    case Qt::Key_PageDown: moveTo(m_position - page); break;
    case Qt::Key_PageUp: moveTo(m_position + page); break;
    case Qt::Key_Home: moveTo(m_minimum); break;
    case Qt::Key_End: moveTo(m_maximum); break;
    // Returns before accept(), so keys not used here can go on to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

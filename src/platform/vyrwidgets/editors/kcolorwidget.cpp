/*
 * Paints a colour swatch and turns mouse gestures and menu choices into colour changes. A left
 * press notes the position and colour; moving past the drag distance makes it a scrub, and a
 * release without a scrub opens the colour dialog. Changes by the user end in userSet(), which
 * stores the colour, asks for a repaint and then emits colorUpdated(), while setColor() does the
 * same without the signal.
 */
#include "vyrwidgets/editors/kcolorwidget.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>

#include "vyrrender/shaders/vyrcolortemp.h"

KColorWidget::KColorWidget(const QSize &size, const KColor &color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color)
{
    setFixedSize(size);
    setCursor(Qt::SizeHorCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void KColorWidget::setColor(const KColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void KColorWidget::userSet(const KColor &color)
{
    m_color = color;
    update();
    emit colorUpdated(m_color);
}

void KColorWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is shrunk to keep the frame inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (m_color.isValid()) {
        p.fillRect(r, m_color.getDisplayColor());
    } else {
        // No colour: a cross over the background.
        p.fillRect(r, palette().color(QPalette::Base));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.topLeft(), r.bottomRight());
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Dark : QPalette::Mid));
    p.drawRect(r);
}

void KColorWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_scrubbing = false;
    m_pressAt = event->pos();
    // A swatch without a colour scrubs from black, though its dialog starts from white.
    m_pressColor = m_color.isValid() ? m_color.getDisplayColor() : QColor(Qt::black);
    event->accept();
}

void KColorWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint d = event->pos() - m_pressAt;
    // A small tremor stays a click. Once the scrub has begun this test is skipped, so the pointer
    // may come back to where it started.
    if (!m_scrubbing && d.manhattanLength() < QApplication::startDragDistance())
        return;
    m_scrubbing = true;
    qreal h = 0, s = 0, v = 0;
    // Worked out from the colour at the press, not the current one. Otherwise a drag through black
    // or grey would lose the hue for the rest of the scrub.
    m_pressColor.getHsvF(&h, &s, &v);
    // With a span of 150, moving 75 pixels right takes a value of 0.4 to 0.9. Screen y grows
    // downwards, so it is subtracted to make an upward move add saturation.
    const qreal value = qBound(0.0, v + qreal(d.x()) / kScrubSpan, 1.0);
    const qreal saturation = qBound(0.0, s - qreal(d.y()) / kScrubSpan, 1.0);
    // Greys report hue -1; taking 0 instead lets an upward drag tint them red.
    const KColor next(QColor::fromHsvF(h < 0.0 ? 0.0 : h, saturation, value), QString());
    // Moves that leave the channels as they are, such as those beyond a clamped end, send no
    // signal. An invalid colour is replaced even if its channels happen to match.
    if (next.getRGB().r != m_color.getRGB().r || next.getRGB().g != m_color.getRGB().g ||
        next.getRGB().b != m_color.getRGB().b || !m_color.isValid())
        userSet(next);
    event->accept();
}

void KColorWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    // Cleared before the dialog opens, since the dialog runs its own event loop inside this call.
    m_pressed = false;
    event->accept();
    if (!m_scrubbing && rect().contains(event->pos()))
        openDialog();
    m_scrubbing = false;
}

void KColorWidget::openDialog()
{
    const QColor start = m_color.isValid() ? m_color.getDisplayColor() : QColor(Qt::white);
    const QColor chosen = QColorDialog::getColor(start, this, m_caption, QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour.
    if (chosen.isValid() && chosen != start)
        userSet(KColor(chosen, QString()));
}

KColor KColorWidget::fromTemperature(double kelvin)
{
    float xyz[3];
    // Written as a negated comparison so that not-a-number is refused as well.
    if (!(kelvin > 0.0) || !vyr_temperature_to_xyz(float(kelvin), xyz))
        return KColor();
    // Turns XYZ into linear RGB, one row for each channel. A colour outside the RGB gamut gives a
    // negative channel, which is cut to 0 below.
    const double rgb[3] = {3.2404542 * xyz[0] - 1.5371385 * xyz[1] - 0.4985314 * xyz[2],
                           -0.9692660 * xyz[0] + 1.8760108 * xyz[1] + 0.0415560 * xyz[2],
                           0.0556434 * xyz[0] - 0.2040259 * xyz[1] + 1.0572252 * xyz[2]};
    // Dividing by the largest channel drops the brightness and keeps the ratios: 2, 1, 0.5 becomes
    // 1, 0.5, 0.25.
    const double peak = std::max({rgb[0], rgb[1], rgb[2]});
    if (!(peak > 0.0))
        return KColor();
    return KColor(KColor::RGB, std::max(0.0, rgb[0] / peak), std::max(0.0, rgb[1] / peak),
                  std::max(0.0, rgb[2] / peak), QStringLiteral("%1 K").arg(qRound(kelvin)));
}

void KColorWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *temperature = m_kelvin ? menu.addAction(tr("Color Temperature...")) : nullptr;
    QAction *library = m_library ? menu.addAction(tr("Save Color to Library")) : nullptr;
    if (menu.isEmpty())
        return;
    const QAction *chosen = menu.exec(event->globalPos());
    // Both pointers are null when the menu is dismissed and the option is off, so the comparison
    // alone would match.
    if (chosen && chosen == temperature) {
        bool ok = false;
        const int kelvin = QInputDialog::getInt(this, tr("Color Temperature"), tr("Kelvin:"), 6500, 1000, 40000, 100, &ok);
        const KColor c = ok ? fromTemperature(kelvin) : KColor();
        if (c.isValid())
            userSet(c);
    } else if (chosen && chosen == library && m_color.isValid()) {
        emit saveColorToLibrary(m_color);
    }
}

/*
 * Paints a picture scaled and centred in a widget of fixed size, and starts a copy drag once a
 * left press has moved far enough. The press handler records the button and position, and the move
 * handler measures against them. Picture and drag data are set separately, so a label can offer
 * data while showing nothing.
 */
#include "vyrwidgets/basic/kpixmaplabel.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

KPixmapLabel::KPixmapLabel(const QSize &size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size);
}

void KPixmapLabel::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void KPixmapLabel::clear() { setPixmap(QPixmap()); }

void KPixmapLabel::setDragMimeData(const QString &type, const QByteArray &data)
{
    m_type = type;
    m_data = data;
}

void KPixmapLabel::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    const QPixmap scaled = m_pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Half the spare room goes on each side: a 100x50 picture in a 60x60 label becomes 60x30 and
    // is drawn at (0, 15).
    painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
}

void KPixmapLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_pressAt = event->pos();
    QWidget::mousePressEvent(event);
}

void KPixmapLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || m_type.isEmpty() || !(event->buttons() & Qt::LeftButton) ||
        (event->pos() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so one press starts at most one drag.
    m_pressed = false;
    auto *mime = new QMimeData;
    mime->setData(m_type, m_data);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    if (!m_pixmap.isNull())
        drag->setPixmap(m_pixmap.scaled(32, 32, Qt::KeepAspectRatio));
    drag->exec(Qt::CopyAction);
}

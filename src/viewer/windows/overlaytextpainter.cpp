/*
 * Keeps one message as static text and paints it in a framed box. setMessage() replaces the text
 * and marks it unprepared; a timed message also starts the timer, whose end sets message 0, an
 * empty text that draw() skips. The first draw() after a change lays the text out in the font it
 * paints with, and box() takes its size from that layout.
 */
#include "viewer/windows/overlaytextpainter.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QTextOption>
#include <QtGui/QTransform>

namespace viewer {

namespace {
// Indexed by message number, so the order must follow the Message enum. The entries are only
// marked here; messageText() translates them when asked.
constexpr const char *kMessages[] = {
    "",
    QT_TRANSLATE_NOOP("viewer::OverlayTextPainter", "Rendering complete"),
    QT_TRANSLATE_NOOP("viewer::OverlayTextPainter", "Press Esc to exit Presentation Mode"),
    QT_TRANSLATE_NOOP("viewer::OverlayTextPainter", "Enter Presentation Mode to show panels"),
    QT_TRANSLATE_NOOP("viewer::OverlayTextPainter", "Camera is locked"),
    QT_TRANSLATE_NOOP("viewer::OverlayTextPainter", "Screenshot saved"),
};
constexpr int kMessageCount = int(sizeof kMessages / sizeof kMessages[0]);
constexpr int kPointSize = 14;
} // namespace

OverlayTextPainter::OverlayTextPainter(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { setMessage(kNone, 0); });
}

QString OverlayTextPainter::messageText(int number)
{
    if (number <= 0 || number >= kMessageCount)
        return QString();
    return QCoreApplication::translate("viewer::OverlayTextPainter", kMessages[number]);
}

void OverlayTextPainter::setMessage(int number, int duration)
{
    m_message = number;
    m_text.setText(messageText(number));
    m_needsPreparing = true;
    // Starting a running timer restarts it, so a new timed message gets its full time.
    if (duration > 0)
        m_timer.start(duration);
}

QRect OverlayTextPainter::box(int width) const
{
    // The 20 and 4 are twice the offsets at which draw() places the text. A text of 100 by 20 in a
    // width of 400 gives left 140 and a box of 120 by 24.
    const QSizeF size = m_text.size();
    return QRect(int((width - size.width() - 20) * 0.5), 10, int(size.width() + 20), int(size.height() + 4));
}

void OverlayTextPainter::draw(QPainter *painter, int width)
{
    if (m_text.text().isEmpty())
        return;
    QFont font = painter->font();
    font.setPointSize(kPointSize);
    if (m_needsPreparing) {
        m_needsPreparing = false;
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_text.setTextOption(option);
        m_text.prepare(QTransform(), font);
    }
    const QRect rect = box(width);
    painter->save();
    painter->setPen(m_style.borderColor());
    painter->setBrush(QBrush(m_style.fillColor(), Qt::SolidPattern));
    painter->drawRect(rect);
    painter->setPen(m_style.textColor());
    painter->setFont(font);
    painter->drawStaticText(rect.left() + 10, rect.top() + 2, m_text);
    painter->restore();
}

} // namespace viewer

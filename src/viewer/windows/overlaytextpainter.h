// The message shown in a box at the top of the real-time view; timed
// messages fall back to none when their time is up.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtGui/QStaticText>

#include "vyrwidgets/basic/kwidgets.h"

class QPainter;

namespace viewer {

class OverlayTextPainter : public QObject {
    Q_OBJECT
public:
    enum Message {
        kNone = 0,
        kRenderingComplete = 1,
        kExitPresentation = 2,
        kShowPanels = 3,
        kCameraLocked = 4,
        kScreenshotSaved = 5,
    };

    explicit OverlayTextPainter(QObject *parent = nullptr);

    // A duration above 0 (ms) ends the message with the timer.
    void setMessage(int number, int duration);
    int message() const { return m_message; }
    QString text() const { return m_text.text(); }
    static QString messageText(int number);
    // Centred horizontally in the painted width, 10 pixels below the top.
    void draw(QPainter *painter, int width);
    // The box draw() fills for the current text and font.
    QRect box(int width) const;
    const QTimer &timer() const { return m_timer; }

private:
    KTextPainterStyle m_style;
    QStaticText m_text;
    bool m_needsPreparing = false;
    QTimer m_timer;
    int m_message = kNone;
};

} // namespace viewer

// Tools drawn with QPainter over the view, and the overlay that holds them.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <memory>
#include <vector>

class QPainter;

// A subclass must write paint and overrides only the events it wants. The default handlers return
// false, which lets the event go on to the next tool; returning true ends the offer.
class KPainterTool : public QObject {
    Q_OBJECT
public:
    // The overlay passes its logical width and height here, so a tool that needs device pixels
    // multiplies them by ratio or keeps what resize gave it.
    virtual void paint(QPainter *painter, float ratio, int width, int height, const QRect &area) = 0;
    virtual bool mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    virtual bool mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    virtual bool mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    virtual bool mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers)
    {
        return false;
    }
    // Device pixels and the ratio to logical pixels.
    virtual void resize(int deviceWidth, int deviceHeight, float ratio) {}

signals:
    // The overlay's addTool connects this to the overlay's own signal of the same name.
    void updateImage();
};

// Shares ownership of its tools and has no call to remove one, so a tool lives at least as long as
// the overlay that holds it.
class KPainterOverlay : public QObject {
    Q_OBJECT
public:
    void addTool(const std::shared_ptr<KPainterTool> &tool);
    const std::vector<std::shared_ptr<KPainterTool>> &tools() const { return tools_; }
    int deviceWidth() const { return deviceWidth_; }
    int deviceHeight() const { return deviceHeight_; }

    virtual void resize(int width, int height, float ratio);
    virtual void paint(QPainter *painter, const QRect &area);
    // Offered to every tool in order until one consumes it.
    virtual bool mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    virtual bool mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    virtual bool mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    virtual bool mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers);

signals:
    void updateImage();

private:
    // Until the first resize the size is 1 by 1 at ratio 1, in device and logical pixels alike.
    int deviceWidth_ = 1;
    int deviceHeight_ = 1;
    int width_ = 1;
    int height_ = 1;
    float ratio_ = 1.f;
    std::vector<std::shared_ptr<KPainterTool>> tools_;
};

/*
 * Fans size, painting and mouse events out to a list of shared painter tools in the order they
 * were added. Painting and resizing reach every tool, while a mouse event stops at the first one
 * that returns true. An earlier tool is therefore painted beneath a later one, yet is asked first.
 */
#include "kscene/manipulators/kpainteroverlay.h"

#include <QtGui/QPainter>

void KPainterOverlay::addTool(const std::shared_ptr<KPainterTool> &tool)
{
    if (!tool)
        return;
    tools_.push_back(tool);
    // Relays the tool's signal as the overlay's own, so a listener needs one connection for all
    // tools.
    connect(tool.get(), &KPainterTool::updateImage, this, &KPainterOverlay::updateImage);
}

void KPainterOverlay::resize(int width, int height, float ratio)
{
    width_ = width;
    height_ = height;
    ratio_ = ratio;
    // The cast truncates: 101 logical pixels at ratio 1.5 give 151 device pixels.
    deviceWidth_ = int(float(width) * ratio);
    deviceHeight_ = int(float(height) * ratio);
    for (const auto &tool : tools_)
        tool->resize(deviceWidth_, deviceHeight_, ratio_);
}

void KPainterOverlay::paint(QPainter *painter, const QRect &area)
{
    if (!painter)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Tools get the logical size here, whereas resize hands them device pixels.
    for (const auto &tool : tools_)
        tool->paint(painter, ratio_, width_, height_, area);
}

bool KPainterOverlay::mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    for (const auto &tool : tools_)
        if (tool->mousePressEvent(pos, buttons, modifiers))
            return true;
    return false;
}

bool KPainterOverlay::mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                        Qt::KeyboardModifiers modifiers)
{
    for (const auto &tool : tools_)
        if (tool->mouseReleaseEvent(pos, buttons, modifiers))
            return true;
    return false;
}

bool KPainterOverlay::mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    for (const auto &tool : tools_)
        if (tool->mouseMoveEvent(pos, buttons, modifiers))
            return true;
    return false;
}

bool KPainterOverlay::mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                            Qt::KeyboardModifiers modifiers)
{
    for (const auto &tool : tools_)
        if (tool->mouseDoubleClickEvent(pos, buttons, modifiers))
            return true;
    return false;
}

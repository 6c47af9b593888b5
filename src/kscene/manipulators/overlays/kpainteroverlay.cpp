/*
 * Holds painter tools in the order of adding and passes size, paint calls and mouse events on to
 * them. The four mouse handlers differ only in the member function they name and share one helper
 * that walks the list until a tool returns true. Tools are resized in device pixels but painted
 * with the logical size and the ratio.
 */
#include "kscene/manipulators/overlays/kpainteroverlay.h"

#include <QtGui/QPainter>

namespace {

using MouseEvent = bool (KPainterTool::*)(const QPoint &, Qt::MouseButtons, Qt::KeyboardModifiers);

// Offers a mouse event to the tools in order until one consumes it.
bool offer(const std::vector<std::shared_ptr<KPainterTool>> &tools, MouseEvent event, const QPoint &pos,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // The call through the member pointer is still virtual, so a tool's override runs although the
    // pointer names the base class.
    for (const auto &tool : tools)
        if (((*tool).*event)(pos, buttons, modifiers))
            return true;
    return false;
}

} // namespace

void KPainterOverlay::addTool(const std::shared_ptr<KPainterTool> &tool)
{
    // Null is kept out here, which lets the loops over the list dereference without a check.
    if (!tool)
        return;
    tools_.push_back(tool);
    connect(tool.get(), &KPainterTool::updateImage, this, &KPainterOverlay::updateImage);
}

void KPainterOverlay::resize(int width, int height, float ratio)
{
    width_ = width;
    height_ = height;
    ratio_ = ratio;
    // Fractions are dropped: a width of 801 at ratio 1.25 is 1001.25 and is stored as 1001.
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
    for (const auto &tool : tools_)
        tool->paint(painter, ratio_, width_, height_, area);
}

bool KPainterOverlay::mousePressEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return offer(tools_, &KPainterTool::mousePressEvent, pos, buttons, modifiers);
}

bool KPainterOverlay::mouseReleaseEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                        Qt::KeyboardModifiers modifiers)
{
    return offer(tools_, &KPainterTool::mouseReleaseEvent, pos, buttons, modifiers);
}

bool KPainterOverlay::mouseMoveEvent(const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    return offer(tools_, &KPainterTool::mouseMoveEvent, pos, buttons, modifiers);
}

bool KPainterOverlay::mouseDoubleClickEvent(const QPoint &pos, Qt::MouseButtons buttons,
                                            Qt::KeyboardModifiers modifiers)
{
    return offer(tools_, &KPainterTool::mouseDoubleClickEvent, pos, buttons, modifiers);
}

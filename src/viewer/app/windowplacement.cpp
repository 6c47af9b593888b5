/*
 * Works out where top-level windows go and moves them there, measuring against screen areas that
 * exclude taskbars and docks. The centring functions form a chain: the parent is tried first, then
 * the middle of the available area, then a screen. Before measuring, a hidden window is given a
 * native handle on its parent's screen, because its size and target depend on that screen. Saved
 * rectangles take another path and are accepted only if enough of them would be visible. No state
 * is kept between calls.
 */
#include "viewer/app/windowplacement.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <cmath>

namespace viewer {

namespace {

QScreen *screenOfWidget(const QWidget *widget)
{
    // The window's own handle knows its screen best; the widget's centre point is tried next, and
    // the primary screen is the last resort, also for a null widget.
    if (widget) {
        if (const QWidget *top = widget->window(); top && top->windowHandle() && top->windowHandle()->screen())
            return top->windowHandle()->screen();
        if (QScreen *s = QGuiApplication::screenAt(widget->mapToGlobal(widget->rect().center())))
            return s;
    }
    return QGuiApplication::primaryScreen();
}

QRect availableOf(QScreen *screen) { return screen ? screen->availableGeometry() : QRect(); }

} // namespace

QSize unscaledSize(const QSize &size, double factor)
{
    // Floor after adding 0.5 also rounds negative halves up: -201 / 2.0 is -100.5 and gives -100.
    // Negative sizes occur when a window is larger than its parent.
    return QSize(int(std::floor(size.width() / factor + 0.5)), int(std::floor(size.height() / factor + 0.5)));
}

void prepareWindowForScreen(QWidget *window, QWidget *parent)
{
    if (!window)
        return;
    if (!parent)
        parent = window->parentWidget();
    if (!parent)
        return;
    // Only a hidden top-level window without a handle is prepared; otherwise its screen and size
    // are left as they are.
    if (window->isVisible() || !window->isWindow() || window->windowHandle())
        return;
    const bool native = window->testAttribute(Qt::WA_NativeWindow);
    // The attribute is switched on just to obtain a window handle before the first show, so that
    // the screen can be set; the old value is put back at the end.
    window->setAttribute(Qt::WA_NativeWindow, true);
    if (QWindow *handle = window->windowHandle()) {
        const QWidget *top = parent->window();
        if (top && top->windowHandle())
            handle->setScreen(top->windowHandle()->screen());
    }
    window->ensurePolished();
    QSize size = window->size().expandedTo(window->minimumSizeHint());
    // Without an explicit resize the current size is only a default, so the size hint replaces it.
    if (!window->testAttribute(Qt::WA_Resized))
        size = window->sizeHint();
    if (size != window->size())
        window->resize(size);
    window->setAttribute(Qt::WA_NativeWindow, native);
}

void centerOnParent(QWidget *window, QWidget *parent)
{
    if (!window)
        return;
    if (!parent)
        parent = window->parentWidget();
    if (!parent) {
        centerOnScreen(window, nullptr);
        return;
    }
    prepareWindowForScreen(window, parent);
    const QRect area = availableOf(screenOfWidget(parent->window()));
    // Half the size difference centres the window: an 800 x 600 parent at (100, 100) and a 400 x
    // 300 window give offset (200, 150) and target (300, 250).
    const QSize offset = unscaledSize(parent->size() - window->size(), 2.0);
    const QPoint origin = parent->isWindow() ? parent->geometry().topLeft() : parent->mapToGlobal(QPoint(0, 0));
    const QPoint target = origin + QPoint(offset.width(), offset.height());
    // The target is used only if the whole window fits in the available area there.
    if (area.contains(QRect(target, window->size())))
        window->move(target);
    else
        centerInAvailableArea(window);
}

void centerInAvailableArea(QWidget *window)
{
    if (!window)
        return;
    prepareWindowForScreen(window, nullptr);
    const QRect area = availableOf(screenOfWidget(window->parentWidget()));
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(), area));
}

void centerOnScreen(QWidget *window, QScreen *screen)
{
    if (!window)
        return;
    window->raise();
    if (screen) {
        const bool native = window->testAttribute(Qt::WA_NativeWindow);
        window->setAttribute(Qt::WA_NativeWindow, true);
        if (QWindow *handle = window->window()->windowHandle())
            handle->setScreen(screen);
        window->setAttribute(Qt::WA_NativeWindow, native);
    } else if (window->windowHandle()) {
        screen = window->windowHandle()->screen();
    }
    QRect area = screen ? screen->availableGeometry() : availableOf(screenOfWidget(window));
    QSize size = window->size();
    // Without a handle the window may never have been laid out, so it is polished and its size
    // hint and minimum size count too.
    if (!window->windowHandle()) {
        window->ensurePolished();
        size = size.expandedTo(window->sizeHint()).expandedTo(window->minimumSize());
    }
    // Bounding the size first keeps the offsets below from going negative, so the top-left corner
    // stays inside the area.
    size = size.boundedTo(area.size());
    if (size != window->size())
        window->resize(size);
    window->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void centerOnParentOrScreen(QWidget *window, QWidget *parent)
{
    if (!window)
        return;
    if (parent)
        centerOnParent(window, parent);
    else
        centerOnScreen(window, nullptr);
}

void placeNearParent(QWidget *window)
{
    if (!window || !window->isWindow() || window->isFullScreen() || window->isMaximized())
        return;
    QWidget *parent = window->parentWidget();
    if (!parent)
        return;
    QScreen *own = window->windowHandle() ? window->windowHandle()->screen() : nullptr;
    const QWidget *top = parent->window();
    QScreen *parentScreen = top && top->windowHandle() ? top->windowHandle()->screen() : nullptr;
    // A window already on a different screen from its parent stays on its own screen and is
    // centred there.
    if (own && own != parentScreen)
        centerOnScreen(window, nullptr);
    else
        centerOnParent(window, parent);
}

bool placeOnScreen(QWidget *widget, const QRect &rectangle)
{
    if (!widget || rectangle.isEmpty() || !isRectVisibleOnScreens(rectangle))
        return false;
    widget->setGeometry(rectangle);
    return true;
}

bool isTitleBarReachable(const QRect &rectangle)
{
    // The two probe points lie 15 pixels above the rectangle, where the frame's title bar would
    // be, and a third of the width, at most 100, in from the sides: a width of 600 gives 100, a
    // width of 150 gives 50. One point on a screen is enough.
    const int d = qMin(rectangle.width() / 3, 100);
    const QPoint left = rectangle.topLeft() + QPoint(d, -15);
    const QPoint right = rectangle.topRight() + QPoint(-d, -15);
    return screenAt(left) || screenAt(right);
}

QScreen *screenAt(const QPoint &point)
{
    // Available geometry is tested, so a point over a taskbar finds no screen.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(point))
            return screen;
    return nullptr;
}

QSize visibleSizeOnScreens(const QRect &rectangle)
{
    QSize total(0, 0);
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect part = rectangle.intersected(screen->availableGeometry());
        if (!part.isEmpty())
            total += part.size();
    }
    return total;
}

bool isRectVisibleOnScreens(const QRect &rectangle)
{
    // At least half of the width and half of the height must be visible, as well as the title bar.
    const QSize visible = visibleSizeOnScreens(rectangle);
    return isTitleBarReachable(rectangle) && 2 * visible.width() >= rectangle.width() &&
           2 * visible.height() >= rectangle.height();
}

void collapseGeometry(QWidget *widget)
{
    if (widget)
        widget->setGeometry(QRect(widget->geometry().topLeft(), QSize(0, 0)));
}

} // namespace viewer

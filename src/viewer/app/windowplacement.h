// Placing top-level windows on the available screens.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

class QScreen;
class QWidget;

namespace viewer {

// width / factor and height / factor, halves rounded up.
QSize unscaledSize(const QSize &size, double factor);
void prepareWindowForScreen(QWidget *window, QWidget *parent);
void centerOnParent(QWidget *window, QWidget *parent);
void centerInAvailableArea(QWidget *window);
void centerOnScreen(QWidget *window, QScreen *screen);
void centerOnParentOrScreen(QWidget *window, QWidget *parent);
void placeNearParent(QWidget *window);
bool placeOnScreen(QWidget *widget, const QRect &rectangle);
bool isRectVisibleOnScreens(const QRect &rectangle);
bool isTitleBarReachable(const QRect &rectangle);
QScreen *screenAt(const QPoint &point);
QSize visibleSizeOnScreens(const QRect &rectangle);
void collapseGeometry(QWidget *widget);

} // namespace viewer

// Icons with separate pictures per mode and state, from files named by
// convention ("x_inactive.png", "x_hover.png", ...).
#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

namespace viewer {

QIcon makeStateIcon(const QString &base);
// `on` and `onHover` may be null.
QIcon makeButtonIcon(const char *normal, const char *hover, const char *on, const char *onHover);

} // namespace viewer

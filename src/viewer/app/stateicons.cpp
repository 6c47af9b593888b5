/*
 * Builds icons that change picture with mode and state, from a base name through kStateIcon or
 * from separately named files.
 */
#include "viewer/app/stateicons.h"

#include "vyrwidgets/basic/kstateicon.h"

namespace viewer {

QIcon makeStateIcon(const QString &base) { return kStateIcon(base); }

QIcon makeButtonIcon(const char *normal, const char *hover, const char *on, const char *onHover)
{
    QIcon icon;
    icon.addFile(QString::fromUtf8(normal), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QString::fromUtf8(hover), QSize(), QIcon::Active, QIcon::Off);
    // With both checked pictures left out, QIcon falls back to the Off ones.
    if (on)
        icon.addFile(QString::fromUtf8(on), QSize(), QIcon::Normal, QIcon::On);
    if (onHover)
        icon.addFile(QString::fromUtf8(onHover), QSize(), QIcon::Active, QIcon::On);
    return icon;
}

} // namespace viewer

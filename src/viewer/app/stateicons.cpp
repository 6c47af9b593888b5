#include "viewer/app/stateicons.h"

#include <QtCore/QFile>

namespace viewer {

QIcon makeStateIcon(const QString &base)
{
    QIcon icon;
    auto add = [&](const QString &file, QIcon::Mode mode, QIcon::State state) {
        if (!QFile::exists(file))
            return false;
        icon.addFile(file, QSize(), mode, state);
        return true;
    };
    if (!add(base + QStringLiteral("_inactive.png"), QIcon::Normal, QIcon::Off))
        add(base + QStringLiteral(".png"), QIcon::Normal, QIcon::Off);
    add(base + QStringLiteral("_hover.png"), QIcon::Active, QIcon::Off);
    add(base + QStringLiteral("_active.png"), QIcon::Normal, QIcon::On);
    add(base + QStringLiteral("_disabled.png"), QIcon::Disabled, QIcon::Off);
    return icon;
}

QIcon makeButtonIcon(const char *normal, const char *hover, const char *on, const char *onHover)
{
    QIcon icon;
    icon.addFile(QString::fromUtf8(normal), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QString::fromUtf8(hover), QSize(), QIcon::Active, QIcon::Off);
    if (on)
        icon.addFile(QString::fromUtf8(on), QSize(), QIcon::Normal, QIcon::On);
    if (onHover)
        icon.addFile(QString::fromUtf8(onHover), QSize(), QIcon::Active, QIcon::On);
    return icon;
}

} // namespace viewer

/*
 * Gathers the picture files that exist for one base name into a single QIcon, skipping the missing
 * ones. With none present the returned icon is null.
 */
#include "vyrwidgets/basic/kstateicon.h"

#include <QtCore/QFile>

QIcon kStateIcon(const QString &base)
{
    QIcon icon;
    auto add = [&](const QString &file, QIcon::Mode mode, QIcon::State state) {
        if (!QFile::exists(file))
            return false;
        icon.addFile(file, QSize(), mode, state);
        return true;
    };
    // The plain file is tried only when "_inactive" is missing, so the normal picture has one
    // source.
    if (!add(base + QStringLiteral("_inactive.png"), QIcon::Normal, QIcon::Off))
        add(base + QStringLiteral(".png"), QIcon::Normal, QIcon::Off);
    add(base + QStringLiteral("_hover.png"), QIcon::Active, QIcon::Off);
    add(base + QStringLiteral("_active.png"), QIcon::Normal, QIcon::On);
    add(base + QStringLiteral("_disabled.png"), QIcon::Disabled, QIcon::Off);
    return icon;
}

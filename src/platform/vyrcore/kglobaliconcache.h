// Process-wide icon cache keyed by resource path.
#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

class KGlobalIconCache {
public:
    // The same icon for repeated calls; a null icon when the resource does
    // not exist.
    static QIcon get(const QString &resourcePath);
    // The same for an SVG icon; with the dark theme forced, a "_dark"
    // variant beside the file ("x_dark.svg" for "x.svg") is served when it
    // exists.
    static QIcon getSvg(const QString &resourcePath);
    static void setDarkThemeForced(bool dark);
    static bool isDarkThemeForced();
    // Drops every cached icon.
    static void clear();
};

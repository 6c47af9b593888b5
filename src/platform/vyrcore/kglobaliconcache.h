// Process-wide icon cache keyed by resource path.
#pragma once

#include <QtCore/QString>
#include <QtGui/QIcon>

class KGlobalIconCache {
public:
    // The same icon for repeated calls; a null icon when the resource does
    // not exist.
    static QIcon get(const QString &resourcePath);
};

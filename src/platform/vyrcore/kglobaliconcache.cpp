#include "vyrcore/kglobaliconcache.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <atomic>

namespace {

struct Cache {
    QMutex mutex;
    QHash<QString, QIcon> icons;
    std::atomic<bool> dark{false};
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

QIcon KGlobalIconCache::get(const QString &resourcePath)
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    auto it = c.icons.constFind(resourcePath);
    if (it != c.icons.constEnd())
        return *it;
    // QIcon of a missing file is not null; check first so callers can tell.
    QIcon icon = QFile::exists(resourcePath) ? QIcon(resourcePath) : QIcon();
    c.icons.insert(resourcePath, icon);
    return icon;
}

QIcon KGlobalIconCache::getSvg(const QString &resourcePath)
{
    if (isDarkThemeForced() && resourcePath.endsWith(QLatin1String(".svg"))) {
        const QString dark = resourcePath.left(resourcePath.size() - 4) + QStringLiteral("_dark.svg");
        if (QFile::exists(dark))
            return get(dark);
    }
    return get(resourcePath);
}

void KGlobalIconCache::setDarkThemeForced(bool dark) { cache().dark = dark; }

bool KGlobalIconCache::isDarkThemeForced() { return cache().dark; }

void KGlobalIconCache::clear()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.icons.clear();
}

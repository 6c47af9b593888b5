#include "vyrcore/kglobaliconcache.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace {

struct Cache {
    QMutex mutex;
    QHash<QString, QIcon> icons;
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

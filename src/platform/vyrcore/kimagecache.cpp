#include "vyrcore/kimagecache.h"

KImageCache::KImageCache(QObject *parent) : QObject(parent), m_entries(kDefaultCapacity)
{
    qRegisterMetaType<KImageInfo>();
}

KImageCache::~KImageCache() = default;

KImageInfo KImageCache::load(const QString &fileName)
{
    if (const KImageInfo *kept = m_entries.object(fileName))
        return *kept;
    const KImageInfo info = KImageInfo::read(fileName);
    if (!info.isValid())
        return info;
    m_entries.insert(fileName, new KImageInfo(info), 1);
    if (info.hasThumbnail())
        emit thumbnailDone(info);
    return info;
}

KImageInfo KImageCache::loadInfo(const QString &fileName) const
{
    if (const KImageInfo *kept = m_entries.object(fileName))
        return *kept;
    return KImageInfo::readHeader(fileName);
}

void KImageCache::remove(const QString &fileName) { m_entries.remove(fileName); }

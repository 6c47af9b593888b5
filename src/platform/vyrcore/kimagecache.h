// The image information of texture files, read once and kept until the file
// is forgotten, so that every node showing a file shares one thumbnail. The
// cache keeps a bounded number of files; the oldest go first. GUI thread.
#pragma once

#include <QtCore/QCache>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "vyrcore/kimageinfo.h"

class KImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultCapacity = 256;

    explicit KImageCache(QObject *parent = nullptr);
    ~KImageCache() override;

    // The kept information, or the file's read now (announced through
    // thumbnailDone when it made a thumbnail). Invalid information for a
    // missing file is not kept, so a file that appears later is found.
    KImageInfo load(const QString &fileName);
    // The same, for callers that need the thumbnail before they go on: the
    // file is read now when it is not kept.
    KImageInfo loadBlocked(const QString &fileName) { return load(fileName); }
    // The information without waiting for a thumbnail: the kept one, else
    // the file's name and size read from its header (not kept).
    KImageInfo loadInfo(const QString &fileName) const;
    // The next load reads the file again.
    void remove(const QString &fileName);
    bool contains(const QString &fileName) const { return m_entries.contains(fileName); }
    void setCapacity(int files) { m_entries.setMaxCost(files); }

signals:
    void thumbnailDone(KImageInfo info);

private:
    QCache<QString, KImageInfo> m_entries;
};

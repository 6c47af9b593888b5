// The update server's reply: the newest version and the releases it lists.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace viewer {

struct UpdateRelease {
    QString version;
    QString link;
    QString text;
};

struct UpdateReply {
    // False for a document the reader could not walk to its end.
    bool wellFormed = false;
    QString currentVersion;
    QList<UpdateRelease> releases;
};

// Walks a reply document: the last "current" element's version and every
// "viewerrelease" in document order, at any depth. A release holding an
// element is malformed.
UpdateReply parseUpdateReply(const QByteArray &document);

} // namespace viewer

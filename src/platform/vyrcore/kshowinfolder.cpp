/*
 * Picks the folder to show, then hands it to the desktop as a local-file URL.
 */
#include "vyrcore/kshowinfolder.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace vyr {

bool showInFolder(const QString &file)
{
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    // A file /a/b.txt opens /a, while a folder /a opens itself.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace vyr

#include "viewer/dialogs/screenshotsettings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace viewer {

QString defaultScreenshotFolder()
{
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    // A folder that is not there would be taken for a file name.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString screenshotSuffix(int format) { return format == 0 ? QStringLiteral("jpg") : QStringLiteral("png"); }

} // namespace viewer

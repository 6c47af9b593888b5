#include "viewer/dialogs/screenshotsettings.h"

#include <QtCore/QStandardPaths>

namespace viewer {

QString defaultScreenshotFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

} // namespace viewer

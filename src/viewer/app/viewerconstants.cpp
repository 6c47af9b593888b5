/*
 * Builds the application name from the major version and defines the constants the header declares
 * extern.
 */
#include "viewer/app/viewerconstants.h"

namespace viewer {

QString applicationName() { return QStringLiteral("Solvane Viewer %1").arg(kMajorVersion); }

const QString kApplicationDisplayName = QStringLiteral("Solvane Viewer");
const QSize kThumbnailButtonSize(96, 96);
const QSize kSmallIconSize(32, 32);

} // namespace viewer

// Opens the system file browser at a file's folder.
#pragma once

#include <QtCore/QString>

namespace vyr {

// The folder of `file` (the folder itself when `file` names one) through
// the desktop's URL handler; no command line is built from the path. False
// for an empty path or when the desktop refuses.
bool showInFolder(const QString &file);

} // namespace vyr

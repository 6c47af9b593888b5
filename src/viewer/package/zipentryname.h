// Checks on the names and link targets found in zip archives, before any of
// them becomes a path on disk.
#pragma once

#include <QtCore/QString>

namespace viewer {

// True when the entry name is a relative path that stays inside the folder
// it is extracted to: not empty, no leading "/", no drive ("C:"), no
// backslash, no NUL, no ".." component, and at least one real component.
// Folder entries end with "/".
bool isSafeZipEntryName(const QString &name);

// The name with "." components and repeated "/" removed, or empty when it is
// not safe.
QString cleanZipEntryName(const QString &name);

// True when a link stored at entry `linkEntryName` and pointing to `target`
// (the link's data) stays inside the extraction folder: a relative target
// without backslashes or NULs whose resolved form does not leave the folder.
bool isSafeZipLinkTarget(const QString &linkEntryName, const QString &target);

} // namespace viewer

// Opening the package a loader holds into the scene document, and the
// recent-files list it joins.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace viewer {

class BundleLoader;
class Scene;

// The outcome of an open, with what to tell the user when it failed.
struct PackageOpenResult {
    bool ok = false;
    // A warning rather than a critical box.
    bool warning = false;
    QString title;
    QString text;
    // The names the text had to cut, whole.
    QString toolTip;
};

// Checks, extracts, signature-checks and loads the package the loader
// holds into the scene, reads its settings and puts it first in the
// recent-files list. The package settings start from their defaults.
PackageOpenResult loadPackage(BundleLoader &loader, Scene &scene);

// Group "misc", key "recent_files": newest first, at most this many.
constexpr int kMaxRecentFiles = 10;
void addRecentFile(const QString &path, const QByteArray &pngBytes);

} // namespace viewer

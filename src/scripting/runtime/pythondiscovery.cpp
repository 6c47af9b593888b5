/*
 * Works out which folders of the linked Python's own installation exist, from paths fixed at build
 * time. The standard library is accepted only if the running version matches the built one and
 * os.py is present; the package folders are added only after that, and the combined result is
 * cached for the process.
 */
#include "scripting/runtime/pythondiscovery.h"

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

// Keeps the order of the candidates, which becomes the import order, and drops repeats.
QStringList existingFolders(const QStringList &candidates)
{
    QStringList folders;
    for (const QString &c : candidates)
        if (QDir::isAbsolutePath(c) && QFileInfo(c).isDir() && !folders.contains(c))
            folders << c;
    return folders;
}

} // namespace

QString builtPythonVersion() { return QStringLiteral("%1.%2").arg(PY_MAJOR_VERSION).arg(PY_MINOR_VERSION); }

QString linkedPythonVersion()
{
    // Py_Version packs major and minor into its top two bytes: 0x030B04F0 gives "3.11".
    return QStringLiteral("%1.%2").arg((Py_Version >> 24) & 0xff).arg((Py_Version >> 16) & 0xff);
}

QStringList linkedStandardLibrary()
{
    if (linkedPythonVersion() != builtPythonVersion())
        return {};
    const QString stdlib = QStringLiteral(VYR_PYTHON_STDLIB);
    if (!QFileInfo::exists(stdlib + QStringLiteral("/os.py")))
        return {};
    return existingFolders({stdlib, stdlib + QStringLiteral("/lib-dynload")});
}

QStringList findLocalPythonPaths()
{
    static bool searched = false;
    static QStringList paths;
    if (searched)
        return paths;
    searched = true;
    paths = linkedStandardLibrary();
    // Without a usable standard library the package folders are not considered at all.
    if (!paths.isEmpty()) {
        // The package folders of the prefix in the distribution's layout
        // and in the upstream one.
        const QString prefix = QStringLiteral(VYR_PYTHON_PREFIX);
        const QString version = builtPythonVersion();
        paths += existingFolders({
            prefix + QStringLiteral("/local/lib/python") + version + QStringLiteral("/dist-packages"),
            prefix + QStringLiteral("/lib/python3/dist-packages"),
            QStringLiteral(VYR_PYTHON_STDLIB) + QStringLiteral("/site-packages"),
        });
    }
    if (paths.isEmpty())
        qDebug() << "Found no local python paths!";
    else
        qDebug() << "Found local python paths:" << paths;
    return paths;
}

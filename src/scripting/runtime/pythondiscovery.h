// The Python installation scripts may use besides the program's own folders.
//
// The runtime is linked into the program, so the one local Python whose
// modules it can load is that runtime's own installation: its standard
// library and the package folders of its prefix. Nothing is started to find
// it, and neither PATH nor a relative or empty folder is looked at.
#pragma once

#include <QtCore/QStringList>

// The linked runtime's standard library and its extension folder, those that
// exist; empty when the runtime linked is not the major.minor version the
// program was built for.
QStringList linkedStandardLibrary();

// The standard library and the package folders of the linked runtime, those
// that exist. Searched once per process; later calls return the list as it
// was left, also when it is empty.
QStringList findLocalPythonPaths();

// "major.minor" of the runtime the program was built for and of the one it
// runs with.
QString builtPythonVersion();
QString linkedPythonVersion();

// The one embedded Python runtime of the process: started by the first
// script context, never finalised (a restart after finalisation is unsafe
// with extension modules), with one sub-interpreter per context.
//
// Start-up is isolated: the user's environment variables, user site folder
// and the locale do not reach the runtime; its search path is explicit and
// absolute. Between script runs no thread state is current and the
// interpreter lock is free; ThreadStateScope takes it for a context and puts
// back what was current before, so a run inside another run (a script whose
// host call runs a second context) switches and returns cleanly.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace scripting {

// Read at the start of the runtime.
void setRuntimeOptions(const QString &customPythonPath, bool useLocalPython);

// Starts the runtime unless it runs; true when it runs. A start refused
// before the runtime was touched (a missing folder) is tried again by the
// next call; a runtime that failed to initialise is not.
bool ensureRuntime();
bool isRuntimeRunning();
// Scripts run on the thread that started the runtime and on no other; a
// call from another thread is refused with a critical log line.
bool isRuntimeThread();
// The main interpreter's thread state, for making sub-interpreters.
PyThreadState *mainThreadState();
// The folders the runtime searches for modules, in order.
QStringList runtimeSearchPath();

// The program's folder, which holds "py-modules" (the runtime's home) and
// "py-dist" (the packages that come with the program).
QString applicationFolder();
// Both folders exist under the base; otherwise one critical line names the
// one missing.
bool checkScriptFolders(const QString &base);

class ThreadStateScope {
public:
    // On the runtime's thread, with the runtime running.
    explicit ThreadStateScope(PyThreadState *state);
    ~ThreadStateScope();
    ThreadStateScope(const ThreadStateScope &) = delete;
    ThreadStateScope &operator=(const ThreadStateScope &) = delete;

private:
    PyThreadState *m_previous;
    bool m_tookLock;
};

} // namespace scripting

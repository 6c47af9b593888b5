/*
 * Starts the embedded Python at most once and controls which thread state is current while scripts
 * run. Startup checks the script folders and the linked version, builds the search path, then
 * preinitializes, configures and initializes the interpreter, and finally gives up the lock. From
 * then on a ThreadStateScope takes the lock and switches to the wanted thread state, and its
 * destructor undoes both. One process-wide state record ties these steps together, so
 * ensureRuntime must have succeeded before a scope is opened.
 */
#include "scripting/runtime/pythonruntime.h"

#include "scripting/modules/advancedmodule.h"
#include "scripting/modules/consolemodule.h"
#include "scripting/modules/vyrmathmodule.h"
#include "scripting/modules/vyrmodule.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pythondiscovery.h"
#include "vyrrender/core/vyrsanitizers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <memory>

namespace scripting {
namespace {

struct RuntimeState {
    QString customPythonPath;
    bool useLocalPython = true;
    bool running = false;
    // Set only when Py_InitializeFromConfig fails; ensureRuntime then refuses further attempts.
    bool initFailed = false;
    bool modulesRegistered = false;
    // The thread state saved after startup, which the outermost scope needs to take the lock
    // again.
    PyThreadState *mainState = nullptr;
    QThread *thread = nullptr;
    QStringList searchPath;
    // Scopes alive on the runtime's thread: with none, the lock is free.
    int scopeDepth = 0;
};

RuntimeState &state()
{
    static RuntimeState s;
    return s;
}

// The strings come from PyMem_RawMalloc, so plain delete or free would not match.
struct WideDeleter {
    void operator()(wchar_t *w) const { PyMem_RawFree(w); }
};
using WideString = std::unique_ptr<wchar_t, WideDeleter>;

bool checkStatus(const PyStatus &status, const char *what)
{
    if (!PyStatus_Exception(status))
        return true;
    qCritical().noquote() << what << (status.func ? status.func : "") << (status.err_msg ? status.err_msg : "");
    return false;
}

// The search path: the program's folders, the custom path, then the linked
// runtime's standard library and, when asked for, its package folders.
QStringList buildSearchPath(const QString &modules, const QString &dist)
{
    const RuntimeState &s = state();
    QStringList path{modules, dist};
    // An empty entry would stand for the current folder.
    path += s.customPythonPath.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (s.useLocalPython)
        path += findLocalPythonPaths();
    path += linkedStandardLibrary();
    // The first occurrence stays. With local Python on, the standard library is already in the
    // list, ahead of the package folders, and the second copy goes.
    path.removeDuplicates();
    return path;
}

void registerModules()
{
    if (state().modulesRegistered)
        return;
    state().modulesRegistered = true;
    // Built-in modules must be in this table before the interpreter starts, so initialize calls
    // this just ahead of Py_InitializeFromConfig.
    PyImport_AppendInittab("_console", PyInit__console);
    PyImport_AppendInittab("vyr", PyInit_vyr);
    PyImport_AppendInittab("vyrmath", PyInit_vyrmath);
    PyImport_AppendInittab("advanced", PyInit_advanced);
}

bool preinitialize()
{
    PyPreConfig pre;
    PyPreConfig_InitIsolatedConfig(&pre);
    // Scripts, paths and files are UTF-8 whatever the user's locale is, and
    // the runtime leaves the process's locale alone.
    pre.utf8_mode = 1;
#if defined(VYR_ASAN_BUILD) || defined(VYR_TSAN_BUILD)
    // Every Python object an allocation of its own, so the sanitizers see them.
    pre.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
    return checkStatus(Py_PreInitialize(&pre), "Could not prepare python:");
}

bool initialize(const QString &modules, const QStringList &searchPath)
{
    const WideString home(toWideString(modules));
    if (!home) {
        qCritical() << "Failed to decode python home:" << modules;
        return false;
    }
    // All paths are converted before preinitialization, so one that cannot be encoded fails while
    // Python is still untouched.
    std::vector<WideString> entries;
    for (const QString &folder : searchPath) {
        entries.emplace_back(toWideString(folder));
        if (!entries.back()) {
            qCritical() << "Failed to decode python path:" << searchPath.join(QDir::listSeparator());
            return false;
        }
    }
    if (!preinitialize())
        return false;
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.isolated = 1;
    config.use_environment = 0;
    config.user_site_directory = 0;
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    // Modules come from the files of the search path, so that they name them.
    config.use_frozen_modules = 0;
    // Makes Python take the list filled below as it is instead of computing a search path of its
    // own.
    config.module_search_paths_set = 1;
    bool ok = checkStatus(PyConfig_SetString(&config, &config.home, home.get()), "Could not set python home:");
    // Optional: if the path cannot be converted or the file does not exist, startup goes on
    // without these two settings.
    const WideString executable(toWideString(QStringLiteral(VYR_PYTHON_EXECUTABLE)));
    // sys.executable: the runtime's own interpreter, never one found on PATH.
    if (ok && executable && QFileInfo::exists(QStringLiteral(VYR_PYTHON_EXECUTABLE))) {
        ok = checkStatus(PyConfig_SetString(&config, &config.program_name, executable.get()), "Could not set python program:") &&
             checkStatus(PyConfig_SetString(&config, &config.executable, executable.get()), "Could not set python program:");
    }
    for (const WideString &entry : entries) {
        if (!ok)
            break;
        ok = checkStatus(PyWideStringList_Append(&config.module_search_paths, entry.get()), "Could not set python path:");
    }
    if (ok) {
        registerModules();
        ok = checkStatus(Py_InitializeFromConfig(&config), "Could not start python:");
        state().initFailed = !ok;
    }
    // Reached on failure as well, since the configuration owns copies of the strings set above.
    PyConfig_Clear(&config);
    return ok;
}

} // namespace

void setRuntimeOptions(const QString &customPythonPath, bool useLocalPython)
{
    state().customPythonPath = customPythonPath;
    state().useLocalPython = useLocalPython;
}

QString applicationFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before a QCoreApplication exists the folder is taken from Linux's link to the running
    // executable, with symbolic links resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool checkScriptFolders(const QString &base)
{
    const QString modules = base + QStringLiteral("/py-modules");
    if (!QFileInfo(modules).isDir()) {
        qCritical() << "The modules folder must exist:" << modules;
        return false;
    }
    const QString dist = base + QStringLiteral("/py-dist");
    if (!QFileInfo(dist).isDir()) {
        qCritical() << "The dist folder must exist:" << dist;
        return false;
    }
    return true;
}

// Failures before the interpreter's own start are not remembered, so a later call can succeed, for
// example once a missing folder is there. A failed start is final for the process.
bool ensureRuntime()
{
    RuntimeState &s = state();
    if (s.running)
        return true;
    if (s.initFailed)
        return false;
    const QString base = applicationFolder();
    if (!checkScriptFolders(base))
        return false;
    const QString dist = base + QStringLiteral("/py-dist");
    const QString modules = base + QStringLiteral("/py-modules");
    if (linkedPythonVersion() != builtPythonVersion()) {
        qCritical().noquote() << "The linked python is version" << linkedPythonVersion() << "where"
                              << builtPythonVersion() << "was built for";
        return false;
    }
    if (linkedStandardLibrary().isEmpty()) {
        qCritical() << "The standard library of the linked python is missing:" << QStringLiteral(VYR_PYTHON_STDLIB);
        return false;
    }
    const QStringList searchPath = buildSearchPath(modules, dist);
    if (!initialize(modules, searchPath))
        return false;
    s.searchPath = searchPath;
    s.thread = QThread::currentThread();
    s.running = true;
    // No thread state stays current between runs.
    s.mainState = PyEval_SaveThread();
    // Releases the lock and returns the thread state that was current; without saving it no scope
    // could take the lock again.
    return true;
}

bool isRuntimeRunning() { return state().running; }

bool isRuntimeThread()
{
    if (state().running && state().thread == QThread::currentThread())
        return true;
    qCritical() << "Scripts run only on the thread that started python";
    return false;
}

PyThreadState *mainThreadState() { return state().mainState; }

QStringList runtimeSearchPath() { return state().searchPath; }

// The outermost scope takes the lock with the main thread state and then swaps in the target. A
// nested scope already holds the lock and only swaps; taking it again would deadlock. Scopes must
// end in the reverse order of their creation, because each one puts back the state it found.
ThreadStateScope::ThreadStateScope(PyThreadState *target)
{
    RuntimeState &s = state();
    m_tookLock = s.scopeDepth == 0;
    if (m_tookLock) {
        PyEval_RestoreThread(s.mainState);
        m_previous = s.mainState;
        PyThreadState_Swap(target);
    } else {
        m_previous = PyThreadState_Swap(target);
    }
    ++s.scopeDepth;
}

ThreadStateScope::~ThreadStateScope()
{
    RuntimeState &s = state();
    --s.scopeDepth;
    // The thread state made current may have ended meanwhile (a shutdown
    // inside the scope): nothing of it is read here.
    PyThreadState_Swap(m_previous);
    // Only the scope that took the lock gives it up. The swap above has made the main thread state
    // current again, so that is the one detached here.
    if (m_tookLock)
        PyEval_SaveThread();
}

} // namespace scripting

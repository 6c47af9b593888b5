/*
 * Each context owns a Python sub-interpreter and runs script text in its __main__. setup creates
 * the interpreter, fills the globals and then runs the bundled start-up script, so those globals
 * must exist first; shutdown undoes this and leaves the context invalid. A run goes through
 * evaluate, and its output is found in the router under m_ident. Python is touched only on the
 * runtime thread with the context's thread state current. A script may destroy its own context, so
 * code that follows a run checks a QPointer before touching members.
 */
#include "scripting/runtime/kscriptcontext.h"

#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/runtime/pythonruntime.h"
#include "scripting/runtime/scriptoutputrouter.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QUuid>

// The start-up script's resource bundle holds nothing else; it is there
// while a context sets up.
static void registerSetupScript() { Q_INIT_RESOURCE(scriptsetup); }
// Q_INIT_RESOURCE and Q_CLEANUP_RESOURCE do not work inside a namespace, so both wrappers stay at
// file scope.
static void unregisterSetupScript() { Q_CLEANUP_RESOURCE(scriptsetup); }

using scripting::ThreadStateScope;

namespace {

// Raised in setup and lowered in shutdown, both on the runtime thread, so it needs no lock.
int g_contextCount = 0;

const char *const kDocumentationAddress = "https://docs.solvane.com/scripting/";
constexpr int kDocumentationMajor = 8;
constexpr int kDocumentationMinor = 2;

QString helpText()
{
    // The version is appended as major.minor and a slash, so 8 and 2 end the address with "8.2/".
    return QStringLiteral("To get help you can use help() and dir() on objects, classes, and modules, i.e. "
                          "||help(vyr)||, ||help(vyr.renderImage)||, or ||help(vyrmath)||. Invoke ||hints()|| for "
                          "various hints about scripting.\n"
                          "A web version of the documentation can be found here: ") +
           QString::fromLatin1(kDocumentationAddress) +
           QStringLiteral("%1.%2/").arg(kDocumentationMajor).arg(kDocumentationMinor);
}

QString hintsText()
{
    static const char *const lines[] = {
        "Hints:",
        "  * Use the special vyr module to interact with Solvane.",
        "  * Use the special vyrmath module for mathematical primitives.",
        "  * Indent a region by tabbing a selection (shift reverses the direction).",
        "  * Has several Emacs-inspired key bindings.",
        "  * You can add your own scripts to the path like this: ||sys.path.append(\"absolute path\")||",
        "  * Alt + Up/Down arrows to cycle the input history.",
        "  * Alt + Return will insert a newline.",
        "  * Control + Page up/Page down scrolls the console.",
        "  * Control + R will search the command history when focused. Repeated use will wrap search.",
        "  * Control + F will search the console when focused. Repeated use will wrap search.",
        "  * Control + Period will try to expand the current input. Repeated use will cycle results.",
        "  * Meta + W will hide the console window.",
    };
    QString text;
    for (const char *line : lines)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text;
}

// Keywords and common builtins, which the walk over __main__ would not find; collectStartWords
// appends them last.
const char *const kFixedWords[] = {
    "False", "True",   "and",  "as",     "assert", "break",   "class", "continue", "def",    "del",
    "dict",  "dir",    "elif", "else",   "except", "exec",    "finally", "for",    "from",   "global",
    "help",  "if",     "import", "in",   "is",     "lambda",  "len",   "list",     "not",    "or",
    "pass",  "raise",  "return", "str",  "try",    "tuple",   "while", "with",     "yield",
};

// Eval accepts an expression and yields its value; Single passes expression values to
// sys.displayhook, as a console does; File yields None.
int startSymbol(int mode)
{
    switch (mode) {
    case KScriptContext::Eval: return Py_eval_input;
    case KScriptContext::File: return Py_file_input;
    default: return Py_single_input;
    }
}

// On failure the Python error stays set, and the caller has to print or clear it. The dictionary
// takes its own reference, so the local one can go.
bool setGlobalString(PyObject *globals, const char *name, const QString &value)
{
    PyRef text(stringToPython(value));
    return text && PyDict_SetItemString(globals, name, text.get()) == 0;
}

// Calls fn with each key and value of a snapshot of the dictionary, as
// what the calls run may change the dictionary itself.
template <typename Fn> void forEachDictItem(PyObject *dict, Fn fn)
{
    PyRef pairs(PyDict_Items(dict));
    if (!pairs) {
        PyErr_Clear();
        return;
    }
    // Key and value are borrowed from the pair, which the snapshot list keeps alive even if fn
    // removes the entry from the dictionary.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(pairs.get()); ++i) {
        PyObject *pair = PyList_GET_ITEM(pairs.get(), i);
        fn(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1));
    }
}

// Non-daemon threads of the script are joined first, as Python's own exit
// does; an interpreter whose threads still run cannot end without ending
// the process, so it is left alive.
void endInterpreter(PyThreadState *state, const QString &ident)
{
    // Looks only in sys.modules and does not import, so a script that never loaded threading has
    // nothing to join.
    if (PyRef threading(PyImport_GetModule(PyRef(PyUnicode_FromString("threading")).get())); threading) {
        PyRef done(PyObject_CallMethod(threading.get(), "_shutdown", nullptr));
        if (!done)
            PyErr_Clear();
    }
    PyErr_Clear();
    PyInterpreterState *interpreter = PyThreadState_GetInterpreter(state);
    // _shutdown does not wait for daemon threads, so their states can still be listed. The
    // interpreter may end only if this state is both the head of the list and its last entry.
    if (PyInterpreterState_ThreadHead(interpreter) != state || PyThreadState_Next(state) != nullptr) {
        qCritical().noquote() << "Script threads still run; the interpreter of context" << ident << "stays alive";
        return;
    }
    Py_EndInterpreter(state);
}

} // namespace

// --- KScriptValue ---------------------------------------------------------

KScriptValue::KScriptValue(KScriptContext *context, PyObject *owned)
    : m_context(context), m_generation(context ? context->m_generation : 0), m_object(owned)
{
}

KScriptValue::~KScriptValue() { release(); }

// The source is left null, so its destructor releases nothing and the reference has one owner.
KScriptValue::KScriptValue(KScriptValue &&other) noexcept
    : m_context(other.m_context), m_generation(other.m_generation), m_object(std::exchange(other.m_object, nullptr))
{
}

KScriptValue &KScriptValue::operator=(KScriptValue &&other) noexcept
{
    if (this != &other) {
        // The old object has to go while m_context and m_generation still describe it; after the
        // assignments it would be released in the wrong context.
        release();
        m_context = other.m_context;
        m_generation = other.m_generation;
        m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
}

void KScriptValue::release()
{
    // Emptied before the decref, because the decref can run a script's __del__, and no second
    // release may follow.
    PyObject *object = std::exchange(m_object, nullptr);
    // A value from generation 1 is dropped without a decref once a restart has made the context
    // generation 2: its interpreter has ended, and the pointer with it.
    if (!object || !m_context || !m_context->isValid() || m_context->m_generation != m_generation)
        return;
    KScriptContext::Activation active(*m_context);
    if (active.isActive())
        Py_DECREF(object);
}

QString KScriptValue::toString() const
{
    if (!m_object || !m_context || !m_context->isValid() || m_context->m_generation != m_generation)
        return QString();
    KScriptContext::Activation active(*m_context);
    if (!active.isActive())
        return QString();
    bool ok = false;
    const QString text = pythonToString(m_object, &ok);
    if (!ok)
        PyErr_Clear();
    return text;
}

// --- Activation -------------------------------------------------------------

KScriptContext::Activation::Activation(const KScriptContext &context)
{
    // On another thread, or for an invalid context, no scope is made, so callers must test
    // isActive before they call Python.
    if (context.isValid() && scripting::isRuntimeThread())
        m_scope = std::make_unique<ThreadStateScope>(context.m_threadState);
}

// Defined here because the header only forward-declares ThreadStateScope, and unique_ptr needs the
// full type to delete it.
KScriptContext::Activation::~Activation() = default;

// --- KScriptContext ---------------------------------------------------------

KScriptContext::KScriptContext(bool collectWords, const QStringList &args)
    : m_collectWords(collectWords), m_args(args)
{
    setup();
}

KScriptContext::~KScriptContext()
{
    // A script cannot leave the application's undo switched off.
    if (KScriptHost *host = scriptHost(); host && !host->isUndoEnabled())
        host->reenableUndo();
    // Refused while m_running is set, which is the case when the context's own script destroys it.
    shutdown();
    // Destroyed by its own script: the interpreter stays, the output goes.
    if (m_running)
        resetOutput(true);
}

int KScriptContext::contextCount() { return g_contextCount; }

void KScriptContext::setup()
{
    if (isValid())
        return;
    registerSetupScript();
    m_ident = QUuid::createUuid().toString();
    if (!scripting::ensureRuntime() || !scripting::isRuntimeThread())
        return;
    m_helpMessage = helpText();
    m_hintsMessage = hintsText();
    {
        // Py_NewInterpreter needs a current thread state, so the main one is borrowed. It then
        // makes the new state current, and the calls below act on the new interpreter.
        ThreadStateScope scope(scripting::mainThreadState());
        PyThreadState *state = Py_NewInterpreter();
        if (!state) {
            qCritical() << "Could not create a python interpreter";
            return;
        }
        ++g_contextCount;
        ++m_generation;
        m_threadState = state;
        bool ok = true;
        PyRef argv(PyList_New(0));
        ok = bool(argv);
        // After a failure ok stays false and the remaining rounds do nothing. With m_args holding
        // "a", sys.argv becomes ["solvane_python", "a"].
        for (const QString &arg : QStringList{QStringLiteral("solvane_python")} + m_args) {
            PyRef text(ok ? stringToPython(arg) : nullptr);
            ok = text && PyList_Append(argv.get(), text.get()) == 0;
        }
        ok = ok && PySys_SetObject("argv", argv.get()) == 0;
        // The module and its dictionary are borrowed from the interpreter, so shutdown only nulls
        // these pointers and never decrefs them.
        m_mainModule = ok ? PyImport_AddModule("__main__") : nullptr;
        m_globals = m_mainModule ? PyModule_GetDict(m_mainModule) : nullptr;
        ok = m_globals && setGlobalString(m_globals, "VYR_IDENT", m_ident) &&
             setGlobalString(m_globals, "VYR_HELP_MSG", m_helpMessage) &&
             setGlobalString(m_globals, "VYR_HINTS_MSG", m_hintsMessage);
        if (!ok) {
            PyErr_Print();
            qCritical() << "Could not prepare the python interpreter";
        }
    }
    if (!runFile(QStringLiteral(":setup.py"))) {
        qCritical() << "Could not setup custom python. Aborting";
        shutdown();
        return;
    }
    if (m_collectWords)
        collectStartWords();
}

void KScriptContext::shutdown()
{
    if (m_running) {
        qCritical().noquote() << "A running script context cannot shut down:" << m_ident;
        return;
    }
    m_completionWords.clear();
    resetOutput(true);
    if (!isValid() || !scripting::isRuntimeThread())
        return;
    {
        ThreadStateScope scope(m_threadState);
        // The cache owns these references, and they must be dropped while their interpreter is
        // current and before it ends.
        for (PyObject *code : qAsConst(m_codeCache))
            Py_DECREF(code);
        m_codeCache.clear();
        endInterpreter(m_threadState, m_ident);
    }
    --g_contextCount;
    m_threadState = nullptr;
    m_mainModule = nullptr;
    m_globals = nullptr;
    unregisterSetupScript();
}

void KScriptContext::restart()
{
    // While a script runs, shutdown refuses and setup then finds a valid context and returns, so a
    // restart from inside changes nothing.
    shutdown();
    setup();
}

KScriptValue KScriptContext::run(const QString &code, int mode, bool useCache)
{
    // Checked before any state changes, so a refused nested run leaves the outer run's output and
    // failure flag alone.
    if (m_running) {
        qCritical().noquote() << "A script context cannot run while it runs:" << m_ident;
        return {};
    }
    m_failed = false;
    resetOutput(false);
    if (!isValid() || !scripting::isRuntimeThread())
        return {};
    const QPointer<KScriptContext> self(this);
    PyObject *result = nullptr;
    bool exited = false;
    int exitCode = 0;
    {
        ThreadStateScope scope(m_threadState);
        // resetOutput switched echo off, so the context's own flags are applied anew for each run.
        ScriptOutputRouter::instance().setEcho(m_ident, ScriptOutputRouter::Out, m_echoStdout);
        ScriptOutputRouter::instance().setEcho(m_ident, ScriptOutputRouter::Err, m_echoStderr);
        m_running = true;
        result = evaluate(code, mode, useCache);
        if (!self) {
            // Destroyed by its own script: its interpreter was left alive,
            // and nothing of the context may be touched.
            Py_XDECREF(result);
            PyErr_Clear();
            return {};
        }
        m_running = false;
        if (!result && PyErr_Occurred()) {
            // SystemExit is taken out first, as PyErr_Print would end the whole process on it.
            if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
                exitCode = takeExitCode();
                exited = true;
            } else {
                m_failed = true;
                PyErr_Print();
            }
        }
    }
    if (exited) {
        m_exitCode = exitCode;
        m_exited = true;
        // Emitted once the scope has closed and m_running is false, so a slot may run or restart
        // the context.
        emit exitted(exitCode);
    }
    return KScriptValue(this, result);
}

PyObject *KScriptContext::evaluate(const QString &code, int mode, bool useCache)
{
    const QByteArray text = code.toUtf8();
    if (!useCache)
        return PyRun_StringFlags(text.constData(), startSymbol(mode), m_globals, m_globals, nullptr);
    PyObject *compiled = m_codeCache.value(code);
    if (!compiled) {
        compiled = Py_CompileStringExFlags(text.constData(), "console", startSymbol(mode), nullptr, -1);
        // Text that does not compile is not cached; the syntax error stays set for run to report.
        if (!compiled)
            return nullptr;
        m_codeCache.insert(code, compiled);
    }
    // The script may destroy the context, so no member is read after this call. One dictionary
    // serves as globals and locals, so top-level names persist between runs.
    return PyEval_EvalCode(compiled, m_globals, m_globals);
}

int KScriptContext::takeExitCode()
{
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The fetched value need not be an exception instance yet; normalizing makes it one, so that
    // it has a code attribute.
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef t(type), v(value), tb(traceback);
    PyRef code(v ? PyObject_GetAttrString(v.get(), "code") : nullptr);
    PyErr_Clear();
    int exitCode = 0;
    // So sys.exit() gives 0, sys.exit(3) gives 3, and sys.exit("bad") prints bad and gives 1.
    if (!code || code.get() == Py_None) {
        exitCode = 0;
    } else if (PyLong_Check(code.get())) {
        exitCode = int(PyLong_AsLong(code.get()));
    } else {
        // As Python's own exit: the value is the message and the code is 1.
        if (PyObject *err = PySys_GetObject("stderr"); err && err != Py_None) {
            PyFile_WriteObject(code.get(), err, Py_PRINT_RAW);
            PyFile_WriteString("\n", err);
        }
        exitCode = 1;
    }
    // The conversion and the writes above can leave an error set, which must not leak into the
    // next Python call.
    PyErr_Clear();
    return exitCode;
}

bool KScriptContext::runFile(const QString &path)
{
    if (!isValid())
        return false;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QString code = QString::fromUtf8(file.readAll());
    {
        Activation active(*this);
        if (!active.isActive() || !setGlobalString(m_globals, "__file__", path)) {
            PyErr_Clear();
            return false;
        }
    }
    const QPointer<KScriptContext> self(this);
    run(code, File, false);
    if (!self)
        return false;
    // A slot on exitted may have shut the context down. The script may also have deleted __file__
    // itself, so a KeyError is cleared.
    if (isValid()) {
        Activation active(*this);
        if (PyDict_DelItemString(m_globals, "__file__") < 0)
            PyErr_Clear();
    }
    return !m_failed;
}

QString KScriptContext::outputText() const
{
    return ScriptOutputRouter::instance().text(m_ident, ScriptOutputRouter::Out);
}

QString KScriptContext::errorText() const
{
    return ScriptOutputRouter::instance().text(m_ident, ScriptOutputRouter::Err);
}

void KScriptContext::resetOutput(bool forget)
{
    if (forget)
        ScriptOutputRouter::instance().remove(m_ident, ScriptOutputRouter::Both);
    else
        ScriptOutputRouter::instance().clear(m_ident, ScriptOutputRouter::Both);
}

void KScriptContext::addCompletionWord(PyObject *name)
{
    bool ok = false;
    const QString word = pythonToString(name, &ok);
    if (!ok) {
        PyErr_Clear();
        return;
    }
    // Names such as __name__ or _private are left out, and a word is kept once.
    if (!word.startsWith(QLatin1Char('_')) && !m_completionWords.contains(word))
        m_completionWords << word;
}

void KScriptContext::collectCompletionWords(PyObject *object, int depth)
{
    if (!object)
        return;
    PyRef current = PyRef::borrowed(object);
    // The limit bounds the walk, also through objects that contain themselves. From depth 0 a
    // module takes one pass to its dictionary and a second to list its keys; a class found there
    // takes a third for dir() and a fourth to add those names, and their own recursion, at depth
    // 4, stops at once.
    while (depth <= 3) {
        ++depth;
        PyObject *o = current.get();
        if (PyModule_Check(o)) {
            current = PyRef::borrowed(PyModule_GetDict(o));
            continue;
        }
        if (PyList_Check(o) || PyTuple_Check(o)) {
            // Works on a tuple, as converting an item to text can run script code that changes the
            // list.
            PyRef items(PySequence_Tuple(o));
            if (!items) {
                PyErr_Clear();
                return;
            }
            for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
                PyObject *item = PyTuple_GET_ITEM(items.get(), i);
                addCompletionWord(item);
                collectCompletionWords(item, depth);
            }
            return;
        }
        if (PyDict_Check(o)) {
            forEachDictItem(o, [&](PyObject *key, PyObject *value) {
                addCompletionWord(key);
                collectCompletionWords(value, depth);
            });
            return;
        }
        // Plain values end the walk; dir() on them would add the methods of str or int for every
        // constant.
        if (PyLong_Check(o) || PyUnicode_Check(o) || PyFloat_Check(o) || PyComplex_Check(o) || PyBytes_Check(o) ||
            PyByteArray_Check(o))
            return;
        PyRef names(PyObject_Dir(o));
        if (!names) {
            PyErr_Clear();
            return;
        }
        // The next pass handles this list of names in the list branch.
        current = std::move(names);
    }
}

void KScriptContext::collectStartWords()
{
    Activation active(*this);
    if (!active.isActive())
        return;
    forEachDictItem(m_globals, [&](PyObject *key, PyObject *value) {
        addCompletionWord(key);
        bool ok = false;
        const QString name = pythonToString(key, &ok);
        PyErr_Clear();
        // Every global name is added, but only these two modules are searched for the names inside
        // them.
        if (ok && (name == QLatin1String("vyr") || name == QLatin1String("vyrmath")))
            collectCompletionWords(value, 0);
    });
    for (const char *word : kFixedWords)
        m_completionWords << QString::fromLatin1(word);
}

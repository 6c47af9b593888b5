// One embedded-Python execution context: a sub-interpreter of the process's
// runtime with its own __main__, a random identity that keys its output in
// the output router, a cache of compiled console input, completion words and
// the exit code of the last script that ended through SystemExit.
//
// Contexts are made, run and destroyed on the thread that started the
// runtime (the GUI thread). A run makes the context's thread state current
// and puts back whatever was current before, also when a run happens inside
// another context's run.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

struct _object;
struct _ts;
using PyObject = _object;
using PyThreadState = _ts;

class KScriptContext;
namespace scripting {
class ThreadStateScope;
}

// The result of a run: a Python object held in its context and released
// there. A value kept past its context's shutdown is not released.
class KScriptValue {
public:
    KScriptValue() = default;
    ~KScriptValue();
    KScriptValue(KScriptValue &&other) noexcept;
    KScriptValue &operator=(KScriptValue &&other) noexcept;
    KScriptValue(const KScriptValue &) = delete;
    KScriptValue &operator=(const KScriptValue &) = delete;

    bool isNull() const { return m_object == nullptr; }
    // Python's str() of the value; empty for a null value.
    QString toString() const;
    // Borrowed; read it only while its context is active.
    PyObject *object() const { return m_object; }

private:
    friend class KScriptContext;
    KScriptValue(KScriptContext *context, PyObject *owned);
    void release();

    QPointer<KScriptContext> m_context;
    quint64 m_generation = 0;
    PyObject *m_object = nullptr;
};

class KScriptContext : public QObject {
    Q_OBJECT
public:
    // Start symbols: one expression, one interactive statement (also every
    // value but 0 and 2), a whole module text.
    enum RunMode { Eval = 0, Single = 1, File = 2 };

    // Sets up at once; isValid tells whether that succeeded.
    explicit KScriptContext(bool collectWords = false, const QStringList &args = QStringList());
    // Switches undo on again when a script left it off, then shuts down.
    ~KScriptContext() override;

    void setup();
    // Refused (with a critical log line) while the context runs.
    void shutdown();
    // A new sub-interpreter, identity and __main__.
    void restart();
    bool isValid() const { return m_threadState != nullptr; }

    // The context's thread state current while it lives; what was current
    // before is put back afterwards. Does nothing for an invalid context.
    class Activation {
    public:
        explicit Activation(const KScriptContext &context);
        ~Activation();
        Activation(const Activation &) = delete;
        Activation &operator=(const Activation &) = delete;
        bool isActive() const { return m_scope != nullptr; }

    private:
        std::unique_ptr<scripting::ThreadStateScope> m_scope;
    };

    // Null when the context is invalid, already running, the run raised,
    // or it ended through SystemExit.
    KScriptValue run(const QString &code, int mode, bool useCache);
    // True when the file ran without an exception other than SystemExit;
    // false, without touching Python, for a missing or unreadable file.
    bool runFile(const QString &path);

    // The buffered output of the last run (with echo off).
    QString outputText() const;
    QString errorText() const;
    // false: clears both buffers and switches echo off; true: forgets the
    // context's identity in the router.
    void resetOutput(bool forget);

    // With the context active.
    void addCompletionWord(PyObject *name);
    void collectCompletionWords(PyObject *object, int depth);
    QStringList completionWords() const { return m_completionWords; }

    void setEchoStdout(bool on) { m_echoStdout = on; }
    void setEchoStderr(bool on) { m_echoStderr = on; }
    bool echoStdout() const { return m_echoStdout; }
    bool echoStderr() const { return m_echoStderr; }

    QString ident() const { return m_ident; }
    QString helpMessage() const { return m_helpMessage; }
    QString hintsMessage() const { return m_hintsMessage; }
    bool hasFailed() const { return m_failed; }
    bool hasExited() const { return m_exited; }
    int exitCode() const { return m_exitCode; }
    bool isRunning() const { return m_running; }
    // The number of compiled texts in the cache.
    int cachedCodeCount() const { return m_codeCache.size(); }
    // Borrowed; with the context active.
    PyObject *globals() const { return m_globals; }

    // Contexts that hold a sub-interpreter.
    static int contextCount();

signals:
    void exitted(int exitCode);

private:
    friend class KScriptValue;
    PyObject *evaluate(const QString &code, int mode, bool useCache);
    // The exit code by Python's rule: None 0, an int itself, anything else
    // printed to the error stream and 1.
    int takeExitCode();
    void collectStartWords();

    PyObject *m_mainModule = nullptr;
    PyObject *m_globals = nullptr;
    PyThreadState *m_threadState = nullptr;
    QMap<QString, PyObject *> m_codeCache;
    QString m_ident;
    QString m_helpMessage;
    QString m_hintsMessage;
    bool m_collectWords;
    bool m_echoStdout = false;
    bool m_echoStderr = false;
    bool m_failed = false;
    bool m_exited = false;
    bool m_running = false;
    QStringList m_args;
    QStringList m_completionWords;
    int m_exitCode = 0;
    // Counts set-ups, so that values of an ended interpreter are told apart.
    quint64 m_generation = 0;
};

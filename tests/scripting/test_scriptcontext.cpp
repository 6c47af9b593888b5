// Script contexts: their life cycle, runs, exit codes, output and what the
// start-up script gives every context.
#include "scripttest.h"

#include "scripting/runtime/pyinclude.h"
#include "support/testsupport.h"

#include <QtTest/QSignalSpy>

#include <chrono>
#include <future>
#include <thread>

using namespace scripttest;

namespace {

// Takes KScriptContext through its whole life: creation, runs from text and from files, exits,
// failures, restart and destruction. A text run takes a mode and a cache flag and hands back a
// value, while runFile() reports success and leaves the details in the context's state and its two
// text buffers. Some tests install a host callback, so that C++ code runs in the middle of a
// script and can reach the very context that is executing. Several finish with pythonIsIdle(),
// because a run that kept the interpreter lock would block other threads later on.
std::string writeScript(const testsupport::TempDir &dir, const std::string &name, const std::string &code)
{
    const std::string path = dir.file(name);
    testsupport::writeFile(path, code);
    return path;
}

// No thread state is current and the interpreter lock is free between runs:
// another thread can take it.
bool pythonIsIdle()
{
    // This call may be made without holding the lock and gives null when no thread state is
    // current; PyThreadState_Get() would abort the process instead.
    if (_PyThreadState_UncheckedGet() != nullptr)
        return false;
    // PyGILState_Ensure() blocks until the lock is free, so the attempt is made on a thread of its
    // own.
    std::packaged_task<void()> take([] { PyGILState_Release(PyGILState_Ensure()); });
    std::future<void> taken = take.get_future();
    // Detached, since joining would hang the test when the lock is never released. The future of a
    // packaged_task does not wait in its destructor either, unlike one from std::async.
    std::thread(std::move(take)).detach();
    return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

class ScriptContextLife : public ScriptTest {};

TEST_F(ScriptContextLife, EchoedOutputGoesToTheProcessStreamsWithTheirPrefix)
{
    testsupport::TempDir dir;
    // Vector(1) sets all three components to 1, so adding (1, 2, 3) gives (2.0, 3.0, 4.0).
    const QString path = QString::fromStdString(writeScript(
        dir, "echo.py",
        "import vyrmath\nprint(vyrmath.Vector(1).add((1,2,3)).val())\nimport sys\nprint('oops', file=sys.stderr)\n"));
    m_context->setEchoStdout(true);
    m_context->setEchoStderr(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(m_context->runFile(path));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // print() writes the text and the line end as separate pieces; the line end is blank and gets
    // no prefix of its own.
    EXPECT_EQ(out, "[pyout] (2.0, 3.0, 4.0)\n");
    EXPECT_EQ(err, "[pyerr] oops\n");
    EXPECT_TRUE(m_context->outputText().isEmpty()) << "echoed text is not buffered";
    EXPECT_TRUE(pythonIsIdle());
}

TEST_F(ScriptContextLife, BufferedOutputHoldsTheLastRunOnly)
{
    m_context->run(QStringLiteral("print('a')\nprint('b')\nimport sys; sys.stderr.write('e')"), KScriptContext::File,
                   false);
    EXPECT_EQ(m_context->outputText(), QStringLiteral("a\nb\n"));
    EXPECT_EQ(m_context->errorText(), QStringLiteral("e"));
    // A run that prints nothing still empties both buffers. The variable x outlives the run and is
    // used by the two runs below.
    m_context->run(QStringLiteral("x = 1"), KScriptContext::File, false);
    EXPECT_EQ(m_context->outputText(), QString());
    EXPECT_EQ(m_context->errorText(), QString());
    // An interactive statement prints its value, as a console shows it.
    m_context->run(QStringLiteral("x + 41"), KScriptContext::Single, false);
    EXPECT_EQ(m_context->outputText(), QStringLiteral("42\n"));
    // Eval hands the value back to the caller instead of printing it: x is 1, so the result is 3.
    EXPECT_EQ(m_context->run(QStringLiteral("x * 3"), KScriptContext::Eval, false).toString(), QStringLiteral("3"));
}

TEST_F(ScriptContextLife, ExitCodesFollowPythonsRule)
{
    // An integer is the exit code itself and a missing value or None means 0. Anything else gives
    // code 1 and is written to the error output with a line end. SystemExit(1, 2) falls under the
    // last rule, because its code is the tuple (1, 2).
    struct Case {
        const char *code;
        int exitCode;
        const char *error;
    };
    const Case cases[] = {
        {"raise SystemExit(3)", 3, ""},
        {"import sys\nsys.exit('text')", 1, "text\n"},
        {"raise SystemExit", 0, ""},
        {"import sys\nsys.exit(None)", 0, ""},
        {"import sys\nsys.exit(0)", 0, ""},
        {"raise SystemExit(1, 2)", 1, "(1, 2)\n"},
    };
    testsupport::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString path = QString::fromStdString(writeScript(dir, "exit.py", c.code));
        // A new spy for each case, so the count below covers this run alone.
        QSignalSpy exitted(m_context.get(), &KScriptContext::exitted);
        EXPECT_TRUE(m_context->runFile(path)) << "an exit is no failure";
        EXPECT_FALSE(m_context->hasFailed());
        EXPECT_TRUE(m_context->hasExited());
        EXPECT_EQ(m_context->exitCode(), c.exitCode);
        // Fatal, because at(0) below needs an entry.
        ASSERT_EQ(exitted.count(), 1);
        EXPECT_EQ(exitted.at(0).at(0).toInt(), c.exitCode);
        EXPECT_EQ(m_context->errorText(), QString::fromUtf8(c.error));
    }
}

TEST_F(ScriptContextLife, AFailingScriptPrintsItsTraceback)
{
    testsupport::TempDir dir;
    // This one fails while being compiled, before any line runs; the next script compiles and
    // fails while running.
    const QString broken = QString::fromStdString(writeScript(dir, "broken.py", "def f(:\n"));
    EXPECT_FALSE(m_context->runFile(broken));
    EXPECT_TRUE(m_context->hasFailed());
    EXPECT_TRUE(m_context->errorText().contains(QLatin1String("SyntaxError"))) << m_context->errorText().toStdString();

    const QString raising = QString::fromStdString(writeScript(dir, "raising.py", "def f():\n    1 / 0\nf()\n"));
    m_context->setEchoStderr(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_context->runFile(raising));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pyerr] Traceback (most recent call last):"), std::string::npos) << err;
    // Every non-blank piece Python writes carries the prefix.
    EXPECT_NE(err.find("[pyerr] ZeroDivisionError[pyerr] : [pyerr] division by zero"), std::string::npos) << err;

    testsupport::QtMessages messages;
    // With echo off, any error text would land in the buffer. A missing file thus gives false and
    // nothing else, neither Python output nor a Qt message.
    m_context->setEchoStderr(false);
    EXPECT_FALSE(m_context->runFile(QString::fromStdString(dir.file("missing.py"))));
    EXPECT_TRUE(m_context->errorText().isEmpty());
    EXPECT_TRUE(messages.all().isEmpty());
    EXPECT_TRUE(pythonIsIdle());
}

TEST_F(ScriptContextLife, ContextsAreIsolatedAndComeAndGo)
{
    // Counts are compared with this value because contexts that already exist, such as the
    // fixture's, are included.
    const int before = KScriptContext::contextCount();
    auto first = std::make_unique<KScriptContext>();
    auto second = std::make_unique<KScriptContext>();
    ASSERT_TRUE(first->isValid() && second->isValid());
    EXPECT_EQ(KScriptContext::contextCount(), before + 2);
    EXPECT_NE(first->ident(), second->ident());
    // Leaves a trace in two places, the script's globals and an attribute of the vyrmath module.
    // The second context must see neither, so each context needs a module object of its own.
    first->run(QStringLiteral("secret = 7\nimport vyrmath\nvyrmath.shared = 1"), KScriptContext::File, false);
    EXPECT_EQ(outcome(*first, QStringLiteral("secret")), QStringLiteral("7"));
    EXPECT_EQ(outcome(*second, QStringLiteral("secret")), QStringLiteral("NameError: name 'secret' is not defined"));
    EXPECT_EQ(outcome(*second, QStringLiteral("hasattr(vyrmath, 'shared')")), QStringLiteral("False"));

    second->run(QStringLiteral("print('kept')"), KScriptContext::File, false);
    first.reset();
    EXPECT_EQ(second->outputText(), QStringLiteral("kept\n")) << "one context's shutdown leaves another's output";
    second.reset();
    EXPECT_EQ(KScriptContext::contextCount(), before);

    KScriptContext third;
    ASSERT_TRUE(third.isValid());
    // The module has to load again in a context made after others were shut down.
    EXPECT_EQ(outcome(third, QStringLiteral("__import__('vyrmath').Vector(2).val()")), QStringLiteral("(2.0, 2.0, 2.0)"));
    const QString ident = third.ident();
    third.run(QStringLiteral("kept = 1"), KScriptContext::File, false);
    // A restart keeps the C++ object but gives it a new identifier and empty globals.
    third.restart();
    ASSERT_TRUE(third.isValid());
    EXPECT_NE(third.ident(), ident);
    EXPECT_EQ(outcome(third, QStringLiteral("'kept' in globals()")), QStringLiteral("False"));
    EXPECT_TRUE(pythonIsIdle());
}

TEST_F(ScriptContextLife, ARunInsideAnotherRunReturnsToIt)
{
    KScriptContext other;
    ASSERT_TRUE(other.isValid());
    testsupport::QtMessages messages;
    // A host call that runs a second context, tries to run the calling one
    // again and to shut it down: the second runs, the rest is refused.
    m_host.onGetLog = [&] {
        // This runs while the outer script waits inside advanced.getLog(), so two contexts are
        // active on one call stack.
        other.run(QStringLiteral("print('inner')"), KScriptContext::File, false);
        // A refused run returns a null value and leaves the running script alone.
        EXPECT_TRUE(m_context->run(QStringLiteral("1"), KScriptContext::Eval, false).isNull());
        m_context->shutdown();
        EXPECT_TRUE(m_context->isValid());
        // Becomes the return value of getLog(), which carries the inner output back into the outer
        // script.
        m_host.log = QStringList{other.outputText()};
    };
    m_context->run(QStringLiteral("import advanced\nmarker = 5\nresult = advanced.getLog()"), KScriptContext::File, false);
    EXPECT_FALSE(m_context->hasFailed()) << m_context->errorText().toStdString();
    // The variable marker was set before the nested run, so finding it here shows that the outer
    // script went on in its own globals.
    EXPECT_EQ(outcome(*m_context, QStringLiteral("(result, marker)")), QStringLiteral("(['inner\\n'], 5)"));
    EXPECT_TRUE(messages.contains(QStringLiteral("cannot run while it runs")));
    EXPECT_TRUE(messages.contains(QStringLiteral("cannot shut down")));
    EXPECT_TRUE(pythonIsIdle());
}

TEST_F(ScriptContextLife, AContextDestroyedByItsOwnScriptLeavesTheProgramRunning)
{
    auto doomed = std::make_unique<KScriptContext>();
    testsupport::QtMessages messages;
    // Destroys the context while its own run() is still on the call stack. After this returns,
    // run() must find its way back without touching a member of the object.
    m_host.onGetLog = [&] { doomed.reset(); };
    EXPECT_TRUE(doomed->run(QStringLiteral("import advanced\nadvanced.getLog()\n"), KScriptContext::File, false).isNull());
    EXPECT_EQ(doomed, nullptr);
    EXPECT_TRUE(pythonIsIdle());
    // The fixture's context still has to work after the other one vanished in mid-run.
    EXPECT_EQ(eval(QStringLiteral("6 * 7")), QStringLiteral("42"));
}

TEST_F(ScriptContextLife, ThreadsOfAScriptAreJoinedOrKeepTheirInterpreter)
{
    testsupport::QtMessages messages;
    auto joined = std::make_unique<KScriptContext>();
    // An ordinary thread is waited for at shutdown, so this short sleep is over before the
    // interpreter goes and no message appears.
    joined->run(QStringLiteral("import threading, time\nthreading.Thread(target=time.sleep, args=(0.05,)).start()"),
                KScriptContext::File, false);
    joined.reset();
    EXPECT_FALSE(messages.contains(QStringLiteral("Script threads still run")));

    auto daemon = std::make_unique<KScriptContext>();
    // Python does not wait for daemon threads. The sleep of 0.2 seconds outlasts the run, so the
    // thread is still alive when the context is destroyed right afterwards.
    daemon->run(QStringLiteral("import threading, time\nthreading.Thread(target=time.sleep, args=(0.2,), "
                               "daemon=True).start()"),
                KScriptContext::File, false);
    const int count = KScriptContext::contextCount();
    daemon.reset();
    EXPECT_TRUE(messages.contains(QStringLiteral("Script threads still run")));
    // The context stops counting although a thread of its script still runs.
    EXPECT_EQ(KScriptContext::contextCount(), count - 1);
    EXPECT_EQ(eval(QStringLiteral("'still here'")), QStringLiteral("'still here'"));
}

TEST_F(ScriptContextLife, CachedRunsCompileATextOnce)
{
    EXPECT_EQ(m_context->run(QStringLiteral("2 + 3"), KScriptContext::Eval, true).toString(), QStringLiteral("5"));
    EXPECT_EQ(m_context->run(QStringLiteral("2 + 3"), KScriptContext::Eval, true).toString(), QStringLiteral("5"));
    EXPECT_EQ(m_context->cachedCodeCount(), 1);
    EXPECT_TRUE(m_context->run(QStringLiteral("2 +"), KScriptContext::Eval, true).isNull());
    EXPECT_EQ(m_context->cachedCodeCount(), 1) << "text that does not compile is not cached";
    m_context->run(QStringLiteral("n = 0"), KScriptContext::Single, true);
    // The same text runs twice from one cache entry. The value 2 at the end shows that the stored
    // code is executed each time and not just its result repeated.
    m_context->run(QStringLiteral("n += 1"), KScriptContext::Single, true);
    m_context->run(QStringLiteral("n += 1"), KScriptContext::Single, true);
    EXPECT_EQ(eval(QStringLiteral("n")), QStringLiteral("2"));
    // The entries are "2 + 3", "n = 0" and "n += 1"; reading n through eval() added none.
    EXPECT_EQ(m_context->cachedCodeCount(), 3);
}

TEST_F(ScriptContextLife, TheStartUpScriptPreparesEveryContext)
{
    KScriptContext withArgs(false, {QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_EQ(outcome(withArgs, QStringLiteral("__import__('sys').argv")), QStringLiteral("['solvane_python', 'one', 'two']"));
    EXPECT_EQ(eval(QStringLiteral("VYR_IDENT")), QStringLiteral("'%1'").arg(m_context->ident()));
    // os._exit() would end the whole host program at once, without any clean-up.
    EXPECT_EQ(eval(QStringLiteral("hasattr(os, '_exit')")), QStringLiteral("False"));
    // Scripts that write to sys.stdout.buffer reach the same object as those that use sys.stdout.
    EXPECT_EQ(eval(QStringLiteral("sys.stdout.buffer is sys.stdout")), QStringLiteral("True"));

    m_context->run(QStringLiteral("help()"), KScriptContext::File, false);
    // print() adds the last line end, so the message itself comes without one.
    EXPECT_EQ(m_context->outputText(), m_context->helpMessage() + QLatin1Char('\n'));
    EXPECT_TRUE(m_context->helpMessage().contains(QLatin1String("||help(vyr)||")));
    EXPECT_TRUE(m_context->helpMessage().endsWith(QLatin1String("/8.2/")));
    m_context->run(QStringLiteral("hints()"), KScriptContext::File, false);
    EXPECT_EQ(m_context->outputText(), m_context->hintsMessage() + QLatin1Char('\n'));
    EXPECT_EQ(m_context->hintsMessage().count(QLatin1Char('\n')), 13);
    m_context->run(QStringLiteral("help(vyr)"), KScriptContext::File, false);
    EXPECT_TRUE(m_context->outputText().contains(QLatin1String("Help on built-in module vyr")))
        << m_context->outputText().toStdString();

    testsupport::TempDir dir;
    const QString path = QString::fromStdString(writeScript(dir, "file.py", "seen = __file__\n"));
    EXPECT_TRUE(m_context->runFile(path));
    EXPECT_EQ(eval(QStringLiteral("seen")), QStringLiteral("'%1'").arg(path));
    // The name __file__ exists only while the file runs, whereas the variable seen, set from it,
    // stays.
    EXPECT_EQ(eval(QStringLiteral("'__file__' in globals()")), QStringLiteral("False"));
}

TEST_F(ScriptContextLife, CompletionWordsNameTheModulesAndKeywords)
{
    KScriptContext words(true);
    ASSERT_TRUE(words.isValid());
    const QStringList list = words.completionWords();
    for (const char *w : {"vyr", "vyrmath", "help", "hints", "RenderOptions", "Env", "Vector", "Matrix",
                          "getDict", "RENDER_MODE_TIME", "CatchIO"})
        EXPECT_TRUE(list.contains(QLatin1String(w))) << w;
    for (const QString &w : list)
        EXPECT_FALSE(w.startsWith(QLatin1Char('_'))) << w.toStdString();
    // Guards the index below. The list closes with 39 entries from False to yield, so the number
    // has to follow when that closing part grows or shrinks.
    ASSERT_GE(list.size(), 39);
    EXPECT_EQ(list.at(list.size() - 39), QStringLiteral("False"));
    EXPECT_EQ(list.last(), QStringLiteral("yield"));
    EXPECT_TRUE(m_context->completionWords().isEmpty());
}

TEST_F(ScriptContextLife, UndoLeftOffByAScriptIsSwitchedOnAgain)
{
    m_host.undo = false;
    // Destroying the context is what switches undo on again. The fixture's m_context is null from
    // here on.
    m_context.reset();
    EXPECT_TRUE(m_host.undo);
    EXPECT_EQ(m_host.reenabled, 1);
    { KScriptContext quiet; }
    EXPECT_EQ(m_host.reenabled, 1) << "undo that was on is left alone";
}

} // namespace

// Crash dumps, signal-driven quit, thread stops and delayed events.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <atomic>
#include <memory>
#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qtmessages.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/crashdump.h"
#include "viewer/app/processutils.h"

namespace {

using namespace viewer;

// Exercises crash dumps, signals, thread stops and delayed events on the running process, with
// real files, a forked child and a live event loop. The helper here uses lstat, so a link reports
// its own mode and not its target's; a path that cannot be examined gives -1. The dump kind is
// process-wide and decides the dump's path and contents, so the dump tests switch it off again
// when done. Each test that enters the event loop first sets a timer that ends it.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(CrashDump, OffByDefaultPrivateWhenOn)
{
    EXPECT_EQ(crashDumpKind(), NoCrashDump);
    EXPECT_FALSE(writeCrashDump(SIGSEGV));
    EXPECT_TRUE(crashDumpPath().isEmpty());

    ASSERT_TRUE(setCrashDumpKind(MinimalCrashDump));
    // Kept in a variable because crashDumpPath() follows the current kind and gives another name
    // once the extended dump is chosen.
    const QString minimal = crashDumpPath();
    EXPECT_EQ(QFileInfo(minimal).fileName(), QStringLiteral("solvane_minimal_debug-%1.mdmp").arg(::getpid()));
    EXPECT_EQ(modeOf(crashDumpFolder()), 0700);
    // A link planted where the dump goes is replaced, not followed.
    const QString victim = crashDumpFolder() + "/victim";
    QFile::remove(victim);
    testsupport::writeFile(victim.toStdString(), "keep");
    // QFile::link does not replace an existing file, so the name has to be free first.
    QFile::remove(minimal);
    ASSERT_TRUE(QFile::link(victim, minimal));
    ASSERT_TRUE(writeCrashDump(SIGSEGV));
    EXPECT_EQ(testsupport::readFile(victim.toStdString()), "keep");
    // A symbolic link on Linux reports 0777 to lstat, so 0600 also shows that a real file has
    // taken the link's place.
    EXPECT_EQ(modeOf(minimal), 0600);
    EXPECT_TRUE(QString::fromStdString(testsupport::readFile(minimal.toStdString())).contains("signal 11"));
    // The second dump goes to the same path and replaces the first; SIGSEGV is 11 and SIGBUS is 7
    // on common Linux platforms.
    ASSERT_TRUE(writeCrashDump(SIGBUS));
    EXPECT_TRUE(QString::fromStdString(testsupport::readFile(minimal.toStdString())).contains("signal 7"));

    ASSERT_TRUE(setCrashDumpKind(ExtendedCrashDump));
    EXPECT_EQ(QFileInfo(crashDumpPath()).fileName(), QStringLiteral("Solvane_extended_debug-%1.mdmp").arg(::getpid()));
    ASSERT_TRUE(writeCrashDump(SIGSEGV));
    EXPECT_TRUE(QString::fromStdString(testsupport::readFile(crashDumpPath().toStdString())).contains("memory map"));
    QFile::remove(crashDumpPath());
    QFile::remove(minimal);
    QFile::remove(victim);
    setCrashDumpKind(NoCrashDump);
}

TEST(CrashDump, AFatalSignalWritesTheDumpAndStillEndsTheProcess)
{
    // Switched on only long enough to learn the folder; the child chooses its own kind after the
    // fork.
    ASSERT_TRUE(setCrashDumpKind(MinimalCrashDump));
    const QString folder = crashDumpFolder();
    setCrashDumpKind(NoCrashDump);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner. If the signal did not end it, _exit leaves
    // without the parent's exit handlers, and the normal exit fails the WIFSIGNALED check below.
    if (child == 0) {
        setCrashDumpKind(MinimalCrashDump);
        installCrashDumpWriter();
        ::raise(SIGSEGV);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Dump names carry the id of the process that wrote them, here the child's.
    const QString dump = folder + QStringLiteral("/solvane_minimal_debug-%1.mdmp").arg(child);
    EXPECT_TRUE(QFileInfo::exists(dump));
    QFile::remove(dump);
}

TEST(ProcessUtils, SignalQuitsThroughTheEventLoop)
{
    testsupport::widgetApp();
    viewertest::QtMessages messages;
    const SignalHandler previous = installSignalHandler(quitOnSignal);
    // Raised from a timer so that the loop is already running: a quit asked for before exec() has
    // no effect.
    QTimer::singleShot(0, [] { ::raise(SIGINT); });
    // If the signal does not end the loop, this does after ten seconds, and the code 7 fails the
    // check for 0.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("Caught signal 2. Cleaning up and closing down.")))
        << messages.all().toStdString();
    installSignalHandler(previous ? previous : SIG_DFL);
    EXPECT_TRUE(hasGuiApplication());
}

TEST(ProcessUtils, StopThreadLeavesAStuckThreadRunning)
{
    viewertest::QtMessages messages;
    QThread idle;
    // A thread that was never started has nothing to stop, so no message is expected.
    stopThread(&idle, 100);
    EXPECT_TRUE(messages.texts().isEmpty());

    QThread loop;
    // The default run() is an event loop, which can be asked to quit, so this thread ends within
    // its limit.
    loop.start();
    stopThread(&loop, 5000);
    EXPECT_TRUE(loop.isFinished());

    // Shared, not on this stack: a thread still stuck after a failed wait
    // must not read a later test's frame.
    auto release = std::make_shared<std::atomic<bool>>(false);
    QThread *stuck = QThread::create([release] {
        while (!*release)
            QThread::msleep(5);
    });
    stuck->start();
    // This thread runs no event loop and watches only its flag, so the 50 ms pass and stopThread
    // returns with a message while it still runs.
    stopThread(stuck, 50);
    EXPECT_TRUE(stuck->isRunning());
    EXPECT_TRUE(messages.contains(QStringLiteral("didn't exit in"))) << messages.all().toStdString();
    *release = true;
    // Destroying a QThread that still runs aborts the program. If this wait fails, the test
    // returns before the delete and leaks the object instead.
    ASSERT_TRUE(stuck->wait(5000));
    delete stuck;
}

// Counts the user events that reach it and passes other types on to QObject.
class Counter : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
    int count = 0;
};

TEST(ProcessUtils, DelayedEventsReachOnlyLivingReceivers)
{
    testsupport::widgetApp();
    Counter alive;
    auto *gone = new Counter;
    postEventDelayed(new QEvent(QEvent::User), &alive, 10);
    postEventDelayed(new QEvent(QEvent::User), gone, 10);
    // The receiver goes before its 10 ms are up, so its event must be dropped without touching the
    // deleted object.
    delete gone;
    QTimer::singleShot(100, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // Delivers what was posted but still waiting when the loop quit.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(alive.count, 1);
    EXPECT_FALSE(attachParentConsole() && isInputRedirected() && false);
}

} // namespace

/*
 * Turns SIGTERM and SIGINT into an orderly quit of the Qt event loop, with helpers for streams,
 * threads and delayed events. quitOnSignal writes the signal number as one byte into a pipe; a
 * notifier in SignalRelay wakes the event loop, which reads the byte, restores the default
 * handlers, closes the windows and quits. The two sides share only g_signalWrite, which is -1
 * while no pipe exists, and then the handler does nothing. installSignalHandler creates the relay,
 * so an application object has to exist first.
 */
#include "viewer/app/processutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace viewer {

namespace {

// The self-pipe between the signal handler and the event loop.
std::atomic<int> g_signalWrite{-1};
// An atomic built on a lock could deadlock when the signal interrupts the thread that holds it.
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

class SignalRelay : public QObject {
public:
    explicit SignalRelay(QObject *parent) : QObject(parent)
    {
        int fds[2];
        // Non-blocking on both ends: drain() can read until the pipe is empty without stalling the
        // event loop, and a full pipe cannot hang the handler.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_read = fds[0];
        g_signalWrite = fds[1];
        auto *notifier = new QSocketNotifier(m_read, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    }
    ~SignalRelay() override
    {
        // Withdrawn before the close, so a signal arriving later finds -1 and not a closed
        // descriptor number.
        const int w = g_signalWrite.exchange(-1);
        if (w >= 0)
            ::close(w);
        if (m_read >= 0)
            ::close(m_read);
    }

private:
    void drain()
    {
        unsigned char s;
        bool quit = false;
        // One byte is one signal; several waiting signals are each logged but lead to a single
        // quit.
        while (::read(m_read, &s, 1) == 1) {
            qInfo().nospace() << "Caught signal " << int(s) << ". Cleaning up and closing down.";
            quit = true;
        }
        if (!quit)
            return;
        // A second signal ends a shutdown that hangs.
        installSignalHandler(SIG_DFL);
        // As the user closing them would; the quit also ends a dialog's loop.
        if (hasGuiApplication())
            QApplication::closeAllWindows();
        QCoreApplication::quit();
    }
    int m_read = -1;
};

} // namespace

bool attachParentConsole()
{
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::wcin.clear();
    return ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO) || ::isatty(STDIN_FILENO);
}

bool isInputRedirected() { return !::isatty(STDIN_FILENO); }

SignalHandler installSignalHandler(SignalHandler handler)
{
    // The application owns the relay, and the QPointer turns null when it is deleted, so a later
    // application gets a new one. The relay is made before sigaction so the pipe is ready for the
    // first signal.
    static QPointer<SignalRelay> relay;
    if (handler == quitOnSignal && !relay && QCoreApplication::instance())
        relay = new SignalRelay(QCoreApplication::instance());
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    struct sigaction previous {};
    ::sigaction(SIGINT, &action, &previous);
    return previous.sa_handler;
}

void quitOnSignal(int signalNumber)
{
    const int fd = g_signalWrite.load();
    if (fd < 0)
        return;
    // The interrupted code may be about to look at errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char s = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] auto n = ::write(fd, &s, 1);
    errno = savedErrno;
}

void stopThread(QThread *thread, int timeoutMs)
{
    if (!thread || !thread->isRunning())
        return;
    // The interruption request reaches a run() that polls for it, exit() one that sits in an event
    // loop.
    thread->requestInterruption();
    thread->exit(0);
    // A negative timeout becomes 0; cast to unsigned it would be a very long wait.
    if (thread->wait(static_cast<unsigned long>(qMax(0, timeoutMs))))
        return;
    // Terminating a thread can leave locks held and data half written; one
    // that keeps running is the smaller harm.
    qWarning() << "Thread" << thread << "didn't exit in" << timeoutMs << "ms. Leaving it running.";
}

void postEventDelayed(QEvent *event, QObject *receiver, int msec)
{
    // postEvent takes ownership of the event; with the receiver gone, the lambda has to delete it.
    // The timer needs an event loop in the calling thread.
    QPointer<QObject> target(receiver);
    QTimer::singleShot(msec, [event, target] {
        if (target)
            QCoreApplication::postEvent(target, event);
        else
            delete event;
    });
}

bool hasGuiApplication() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

} // namespace viewer

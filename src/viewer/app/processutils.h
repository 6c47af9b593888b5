// Process and thread utilities of the shared set.
#pragma once

#include <QtCore/QString>

class QEvent;
class QObject;
class QThread;

namespace viewer {

using SignalHandler = void (*)(int);

// Standard streams are inherited from the parent on Linux: true when one of
// them is a terminal. The error state of the C++ streams is cleared.
bool attachParentConsole();
// True when standard input is not a terminal.
bool isInputRedirected();

// Installs the handler for SIGTERM and SIGINT (SIGABRT stays fatal) and
// returns the previous SIGINT handler. For quitOnSignal the quit is carried
// out by the event loop of the application that exists at this call.
SignalHandler installSignalHandler(SignalHandler handler);
// A signal handler that only hands the signal to the event loop (it is
// async-signal-safe), which logs "Caught signal N. Cleaning up and closing
// down.", puts back the default handlers (a second signal ends the process),
// closes the windows and quits.
void quitOnSignal(int signalNumber);

// Asks the thread to stop and waits up to timeoutMs; a thread that does not
// stop is left running and logged, never terminated.
void stopThread(QThread *thread, int timeoutMs);
// Posts the event to the receiver after msec; dropped (and deleted) when the
// receiver is gone by then.
void postEventDelayed(QEvent *event, QObject *receiver, int msec);
bool hasGuiApplication();

} // namespace viewer

// The tracer's threads below the main thread's priority.
#pragma once

namespace vyr::pt {

// Puts the calling thread a few nice levels below the process's main thread
// (the workers do so themselves): rendering takes every core, and the thread
// that shows its frames must still get one. It also ends the mark below.
void runBelowMainThread();

// Until the calling thread runs below the main thread, someone waits for
// what it renders (an open's first frame): the workers run the jobs it
// gives them at its own level instead of below the main thread. A thread
// cannot raise its level back, so a thread is marked before it lowers
// itself, never after.
void markWorkWaitedFor();

} // namespace vyr::pt

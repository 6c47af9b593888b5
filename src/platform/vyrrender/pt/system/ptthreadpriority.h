// The tracer's threads below the main thread's priority.
#pragma once

namespace vyr::pt {

// Puts the calling thread a few nice levels below the process's main thread
// (the workers do so themselves): rendering takes every core, and the thread
// that shows its frames must still get one.
void runBelowMainThread();

} // namespace vyr::pt

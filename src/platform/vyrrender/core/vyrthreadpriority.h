// Thread priority of the render library's own threads.
#pragma once

// Runs the calling thread a few nice levels below the process's main thread,
// as the tracer's workers do: rendering takes every core, and the thread that
// shows its frames must still get one.
void vyr_thread_set_background();

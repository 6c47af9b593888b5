// Thread priority of the render library's own threads.
#pragma once

// Runs the calling thread a few nice levels below the process's main thread,
// as the tracer's workers do: rendering takes every core, and the thread that
// shows its frames must still get one.
void vyr_thread_set_background();

// Until the calling thread runs in the background, its rendering is waited
// for (an open's first frame): the tracer's workers run its jobs at its own
// level. Called before the thread lowers itself: it cannot come back up.
void vyr_thread_mark_waited_for();

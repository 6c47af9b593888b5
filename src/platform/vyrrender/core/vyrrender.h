// The render library's core interface: start and stop, threads, locks,
// messages, timing, errors, the repository of named pointers, memory, files
// and search paths, plug-ins and the scene's API object.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vyrrender/math/vyrmath.h"

#if defined(__GNUC__)
#define VYR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VYR_PRINTF(f, a)
#endif

struct vyrScene;
struct vyrRender;
struct vyrRay;
struct vyrLibrary;
struct vyrLock;
struct vyrRepository;
class vyrRT_api;

// ---------------------------------------------------------------- messages
// Every message is one printf-style line that ends in "\n".
enum vyrMessageLevel : int {
    VYR_MSG_VNOTE = 0,
    VYR_MSG_INFO = 1,
    VYR_MSG_IMPORTANT = 2,
    VYR_MSG_WARNING = 3,
    VYR_MSG_ERROR = 4,
    VYR_MSG_CRITICAL = 5,
};

// Receives each formatted message. Called on the thread that logs.
using vyrMessageSink = void (*)(vyrMessageLevel level, const char *text, void *user);

// Installs a sink (null restores the default, which writes to stderr) and
// returns the previous one.
vyrMessageSink vyr_set_message_sink(vyrMessageSink sink, void *user, void **previousUser = nullptr);

void vyr_vnote(const char *fmt, ...) VYR_PRINTF(1, 2);
void vyr_info(const char *fmt, ...) VYR_PRINTF(1, 2);
void vyr_important(const char *fmt, ...) VYR_PRINTF(1, 2);
void vyr_warning(const char *fmt, ...) VYR_PRINTF(1, 2);
void vyr_error(const char *fmt, ...) VYR_PRINTF(1, 2);
void vyr_critical(const char *fmt, ...) VYR_PRINTF(1, 2);
void vyr_message_v(vyrMessageLevel level, const char *fmt, va_list args);
// Sends an already formatted text; never interprets it as a format.
void vyr_message_text(vyrMessageLevel level, const char *text);
// printf into a string; numbers in the C locale, as messages and files
// have them whatever the program's locale.
std::string vyr_format(const char *fmt, ...) VYR_PRINTF(1, 2);

// Messages below the verbosity level are dropped; vnotes need level <= 0,
// info <= 1, and so on. Warnings and worse always pass.
void vyr_set_verbosity(int16_t level);
int16_t vyr_get_verbosity();

// ------------------------------------------------------------------ memory
void *vyr_malloc(size_t size);
void vyr_free(void *p);
// alignment is a power of two.
void *vyr_malloc_aligned(size_t size, size_t alignment);
void vyr_free_aligned(void *p);
// Copy in vyr_malloc memory; null for null.
char *vyr_string_dup(const char *s);

// ----------------------------------------------------------- start and stop
// True when the processor offers SSE2 (or the test fault says otherwise).
bool vyr_cpu_has_sse2();

// A library context, or null on failure. Contexts are counted: the
// process-wide state (search paths, application path, loaded plug-ins) lives while any context
// lives and is reset when the last one ends. Render contexts come from
// vyr_get_render (vyrrender/vyrrendercontext.h).
vyrLibrary *vyr_init();
// Frees the render contexts still open on it, then the context itself; with
// the last context also unloads the plug-ins and forgets the search paths
// and the application path.
void vyr_exit(vyrLibrary *library);

// Faults the tests can switch on to reach the callers' failure paths. Each
// stays on until switched off; `text` is the error text where one is given.
enum vyrFault : int {
    VYR_FAULT_NO_SSE2 = 0,       // vyr_cpu_has_sse2 answers false
    VYR_FAULT_INIT = 1,          // vyr_init answers null
    VYR_FAULT_GET_RENDER = 2,    // vyr_get_render answers null
    VYR_FAULT_START = 3,         // vyrRender::start refuses with `text`
    VYR_FAULT_THREAD_START = 4,  // vyrRender::thread_start fails
    VYR_FAULT_RENDERER_START = 5, // vyrRender::renderer_start fails
    VYR_FAULT_COUNT
};
void vyr_fault_set(vyrFault fault, bool on, const char *text = nullptr);
bool vyr_fault_on(vyrFault fault);
// The text given with the fault; empty when none.
std::string vyr_fault_text(vyrFault fault);

// ----------------------------------------------------------------- threads
using vyrThreadFn = void (*)(void *data);

// Starts fn(data) on a new thread and stores its handle (never 0). flags
// must be 0. Returns 0 on success, nonzero (handle 0) on failure.
int vyr_thread_start(vyrThreadFn fn, void *data, uint64_t *handle, int flags);
// Waits for the thread and forgets the handle. 0 on success; nonzero for an
// unknown handle or the calling thread's own handle (that would never end).
int vyr_thread_join(uint64_t handle);
// Joins when the thread ends within `ms` milliseconds: true then, and the
// handle is gone; false leaves the handle joinable.
bool vyr_thread_join_for(uint64_t handle, uint32_t ms);
void vyr_sleep(uint32_t ms);

// Small id of the calling thread (0, 1, 2... in order of first call),
// stable for the thread's life.
int32_t vyr_thread_id_get();
// Per-thread state of a scene: rays owned by the scene, one per thread id and
// ray type. vyr_get_primary_ray creates the state when it is missing; exit
// frees the thread's rays (pointers to them become invalid).
void vyr_scene_thread_init(vyrScene *scene, int32_t thread_id);
void vyr_scene_thread_exit(vyrScene *scene, int32_t thread_id);
vyrRay *vyr_get_primary_ray(vyrScene *scene, int32_t thread_id, int ray_type);

// ------------------------------------------------------------------- locks
// A non-recursive lock. vyr_lock waits until it has the lock; callers that
// must not wait without bound use vyr_lock_try.
vyrLock *vyr_lock_alloc();
void vyr_lock(vyrLock *lock);
// Takes the lock when it becomes free within `ms` milliseconds (0: only if
// free now); false otherwise.
bool vyr_lock_try(vyrLock *lock, uint32_t ms);
void vyr_unlock(vyrLock *lock);
// The lock must be free. Null is ignored.
void vyr_lock_free(vyrLock *lock);

// ---------------------------------------------------- mode text, progress
// Per scene; null scenes are ignored (getters answer empty / 0).
void vyr_mode_set(vyrScene *scene, const char *text);
std::string vyr_mode_get(vyrScene *scene);
void vyr_progress_set(vyrScene *scene, const char *text, double value);
// Adds to the value; safe from many threads at once.
void vyr_progress_add(vyrScene *scene, double amount);
// The value; the text goes to `text` when given.
double vyr_progress_get(vyrScene *scene, std::string *text = nullptr);

// Long operations (a scene's world built for rendering) are announced to
// the scene's progress object from whatever thread runs them.
struct vyrProgress_class {
    virtual ~vyrProgress_class() = default;
    virtual bool begin() = 0;
    virtual bool end() = 0;
    virtual void setDisabled(bool) {}
};
// One object per scene, not owned; null unregisters. A call into the old
// object that is under way has ended when this returns.
void vyr_progress_class_register(vyrScene *scene, vyrProgress_class *progress);
// Unregisters `progress` from every scene (its owner is going away); null
// is ignored.
void vyr_progress_class_forget(vyrProgress_class *progress);
// Announce a long operation's begin and end; nothing without an object.
void vyr_progress_begin(vyrScene *scene);
void vyr_progress_end(vyrScene *scene);

// ------------------------------------------------------------------ timing
// Seconds on a monotonic clock.
double vyr_get_time();
// A stopwatch per thread. vyr_end_timing answers the seconds since
// vyr_begin_timing; with `keep` it also stores them for vyr_print_timing.
void vyr_begin_timing();
double vyr_end_timing(bool keep);
// Info message "<label>: <seconds> s\n" with the kept time of this thread.
void vyr_print_timing(const char *label);

// ------------------------------------------------------------------ errors
// The scene's pending error text, or null. The text stays valid until the
// error is set or cleared again.
const char *vyr_error_get(vyrScene *scene);
// Sets the pending error (null clears it).
void vyr_error_set(vyrScene *scene, const char *text);
void vyr_error_clear(vyrScene *scene);

// -------------------------------------------------------------- repository
// One pointer per name and scene, shared by every opener; it outlives the
// handles and lives as long as the scene. Thread-safe. Null scene or name
// gives a null handle; the other calls ignore a null handle.
vyrRepository *vyr_repository_open(vyrScene *scene, const char *name);
void *vyr_repository_get_pointer(vyrRepository *entry);
void vyr_repository_set_pointer(vyrRepository *entry, void *pointer);
void vyr_repository_close(vyrRepository *entry);

// ------------------------------------------------------- files and paths
// fopen; null for a null path or mode.
FILE *vyr_fopen(const char *path, const char *mode);
// Opens the name as vyr_fpath resolves it; a name that does not resolve (a
// file to be written) is opened as given.
FILE *vyr_fopen_path(const char *name, const char *mode);
// Resolves a file name: an existing name as it is, an absolute one that does
// not exist fails, else the first search path (in the order they were added)
// that holds it. Writes the result into `out` (always NUL-terminated when
// size > 0); false when not found or when it does not fit.
bool vyr_fpath(const char *name, char *out, size_t size);
// The current directory into `out` (always NUL-terminated when size > 0);
// false when it cannot be read or does not fit.
bool vyr_cwd(char *out, size_t size);
// Appends a search path; empty names and repeats are ignored (false).
bool vyr_add_path(const char *path);
// The same, only for an existing folder.
bool vyr_add_valid_path(const char *path);
std::vector<std::string> vyr_search_paths();
// True when the variable is set; its value goes to `buffer`, cut to size - 1
// characters and always NUL-terminated (nothing is written when size is 0).
bool vyr_getenv(const char *name, char *buffer, size_t size);
// The folder plug-ins are loaded from: one per process (the scene argument
// is accepted for callers that have one and may be null). Default: the
// folder of the running program. Null or empty restores the default.
void vyr_application_path_set(vyrScene *scene, const char *path);
std::string vyr_application_path_get();

// ---------------------------------------------------------------- plug-ins
// Entry point a plug-in exports with C linkage under this name; false
// refuses the load.
using vyrPluginRegisterFn = bool (*)(vyrLibrary *library);
#define VYR_PLUGIN_ENTRY "vyr_plugin_register"

// Loads the plug-in file `name` (e.g. "vyrglobillum.so") from the
// application path and calls its entry point with the oldest live library
// context. Only plain file names are taken (no "/", no ".."). A plug-in is
// loaded once; loading it again answers true. Needs a live library context;
// plug-ins are unloaded by the last vyr_exit. Failures give an error
// message and false.
bool vyr_plugin_load(const char *name);
bool vyr_plugin_loaded(const char *name);

// ----------------------------------------------------------- scene hand-over
// The API object of the scene; plug-ins reach the facade through it.
void vyr_set_rt_api(vyrScene *scene, vyrRT_api *api);
vyrRT_api *vyr_get_rt_api(vyrScene *scene);

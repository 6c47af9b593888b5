// The render library's core interface: start and stop, threads, locks,
// messages, timing, the repository of named pointers, memory, files and
// search paths.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vyrrender/vyrmath.h"

#if defined(__GNUC__)
#define VYR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VYR_PRINTF(f, a)
#endif

struct vyrScene;
struct vyrRender;
struct vyrRay;
struct vyrLibrary;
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

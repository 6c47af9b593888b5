// Hooks between the library's own sources; not for callers of the library.
#pragma once

#include <cstdint>
#include <string>

#include "vyrrender/core/vyrrender.h"

namespace vyrinternal {

// The oldest live library context, or null.
vyrLibrary *oldestLibrary();
// Render contexts report to their library so that vyr_exit can free the
// ones left open.
void renderCreated(vyrLibrary *library, vyrRender *render);
void renderFreed(vyrLibrary *library, vyrRender *render);

// Process-wide state dropped when the last library context ends.
void unregisterPlugins();
// Where vyr_plugin_load looks for a plug-in of that plain file name.
std::string pluginPath(const char *name);
// The dl handle of a loaded plug-in, or null.
void *pluginHandle(const char *name);
void resetPaths();

// Copies text into a caller's buffer: false when it does not fit (the buffer
// then holds the cut text); always NUL-terminated when size > 0.
bool copyText(const char *text, char *out, size_t size);

// Appends a whole file to text; false when it cannot be opened or read.
bool readWholeFile(const char *path, std::string &text);

enum class ReadResult { Ok, Missing, NotRegular, TooLarge, Failed };
// A regular file of at most `limit` bytes, appended to text. The file is
// opened without blocking and checked before a byte is read, so a pipe, a
// device or a folder is refused at once.
ReadResult readRegularFile(const char *path, uint64_t limit, std::string &text);

} // namespace vyrinternal

// Reads scene text (docs/scene-format.md) into a scene.
//
// The text is read into a fresh scene first and moved into `scene` only when
// all of it was taken, so a refused text leaves the scene as it was. Ids of
// the text are kept unless `scene` already uses them. On failure `error`
// holds "line N: reason" (for an included file "name, line N: reason") and
// the scene's pending error (vyr_error_get) is set to it; nothing is logged,
// so that the caller reports the failure once, with its file name.
#pragma once

#include <cstdint>
#include <string>

#include "vyrrender/scenefile/vyrscenelimits.h"

struct vyrScene;

// Text without a folder: an #include line is refused.
bool vyr_scene_parse_text(vyrScene *scene, const std::string &text, std::string &error);
// A scene file; `#include "name"` takes a file inside the scene file's own
// folder (no absolute names, no ".." parts, no way out through links),
// includes nest at most 16 deep and never in a cycle, and expand to no more
// than vyrscenelimits.h allows; only regular files are read (a pipe, a
// device or a folder is refused without waiting).
bool vyr_scene_parse_file(vyrScene *scene, const char *path, std::string &error);

// Scene files are read whole: one above this many bytes, counting the files
// it includes, is refused before it is read. A setting of the program; 0
// restores the default.
constexpr uint64_t kVyrSceneFileDefaultLimit = uint64_t(1) << 30;
void vyr_scene_file_limit_set(uint64_t bytes);
uint64_t vyr_scene_file_limit();


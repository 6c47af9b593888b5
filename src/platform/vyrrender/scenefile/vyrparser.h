// The parser a scene's files go through: the library's own, or one the
// program installs (typically wrapping the one it replaces). Every parse of
// a scene file into the scene (load and import) runs through it.
#pragma once

#include <string>

struct vyrScene;

struct vyrParser {
    virtual ~vyrParser() = default;
    // Parses the file into the scene; false with the reason in `error`.
    virtual bool parse(vyrScene *scene, const char *path, std::string &error);
};

// The installed parser, or the library's own; never null for a scene.
vyrParser *vyr_get_parser(vyrScene *scene);
// Installs a parser the caller keeps; null puts the library's own back.
void vyr_set_parser(vyrScene *scene, vyrParser *parser);

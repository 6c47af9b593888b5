// Reads the text of a scene file into a scene.
//
// For now only the header is understood: blank lines and "//" comment lines
// (signature, title, creation, thumbnail). The body parser plugs in here.
#pragma once

#include <string>

struct vyrScene;

// True when the whole text was taken; otherwise false with the reason in
// `error` (the scene may then hold part of the text).
bool vyr_scene_parse_text(vyrScene *scene, const std::string &text, std::string &error);

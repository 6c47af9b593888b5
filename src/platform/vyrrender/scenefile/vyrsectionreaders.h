// Readers of plug-in sections: a plug-in that keeps options in the scene
// (the options plug-in among them) takes its section's keys as a scene text
// is read, and only from a text that was read whole.
#pragma once

#include <string>

class vyrParam_list;
struct vyrScene;

// `scene` is the scene the text goes into; `params` holds the text's keys.
using vyrSection_reader = void (*)(vyrScene *scene, const vyrParam_list &params);

// One reader per plug-in name; a later one replaces it, null removes it.
void vyr_section_reader_set(const char *plugin, vyrSection_reader reader);
// Hands every section of `text_scene` to its plug-in's reader, for `scene`.
void vyr_scene_sections_read(vyrScene *scene, vyrScene *text_scene);

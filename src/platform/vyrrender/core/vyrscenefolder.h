// The folder of the scene file being shown: vyr_fpath resolves a relative
// name inside it first (when the file is there), before the working folder
// and the search paths, so that a package's scene finds its own textures.
// Set with the scene file (vyrRender::set_scene_file); forgotten with the
// search paths.
#pragma once

#include <string>

// Empty or null: none.
void vyr_scene_folder_set(const char *folder);
std::string vyr_scene_folder();

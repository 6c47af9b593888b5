// The options plug-in's side of a scene file: the keys of its "vyrrtopt.so"
// section go back into the shared options record (vyrRT_opt) and the render
// defaults it carries, so that what a save wrote, a load restores.
#pragma once

class vyrParam_list;
struct vyrRT_opt;

namespace vyrRT_scene_read {

// Keys missing from the section leave their fields as they are; a key of
// an unexpected type is passed over.
void read_scene_options(const vyrParam_list &section, vyrRT_opt &options);

} // namespace vyrRT_scene_read

// The facade's side of a scene file: the header lines, the render options
// section of "vyrrtopt.so" with the shared options' keys, the image and
// options sections, then the library's materials and hierarchy.
#pragma once

#include <cstdint>
#include <string>

struct vyrScene;
struct vyrScene_api;
class vyrRT_session;

namespace vyrRT_scene_write {

// Save flag bits.
enum : uint32_t {
    GEOMETRY_FILE = 0x100,
    OLD_FORMAT = 0x200,
    NO_PATHS = 0x400,
};

// Save status kept by the session for the save's caller.
enum : int32_t {
    SAVED = 0,
    OPEN_FAILED = 1,
    OUT_OF_SPACE = 2,
    FAILED = 3,
};

// The geometry file of a save with GEOMETRY_FILE: beside the scene file.
std::string geometry_file_path(const std::string &scene_path);
// Header lines of a full save; `created` is the ctime text (with its own
// line end).
void write_header(vyrScene_api *writer, const char *product_text, bool old_format, const char *created);

// Image block size for a width and height: from 8, doubled at least once
// until at most 65,536 blocks cover the image, at most 128.
int32_t block_size(int32_t width, int32_t height);


} // namespace vyrRT_scene_write

// The render options section of "vyrrtopt.so" (the shared options' keys,
// then the session's), then an empty section for every further plug-in.
void vyr_scene_write_render_options(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene, bool render_job,
                                    bool no_paths);
// Image and options sections of a normal save.
void vyr_scene_write_region(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene);
// Image and options sections of a render job: the output drivers for the
// current output path and the quality values, from the session's options.
void vyr_scene_write_output_options(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene);
// Everything after the header lines and the writer switches. With a
// geometry file its objects go there behind an include line; false when
// that file could not be written.
bool vyr_scene_write_body(vyrScene_api *writer, vyrRT_session &session, vyrScene *scene, uint32_t flags,
                          bool render_job, bool scene_set_save = false,
                          const std::string &geometry_file = std::string());

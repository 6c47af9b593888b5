// Writes the scene model through the scene-description interface: shader
// definitions on demand (vyr_shader_output), and a whole scene body in the
// order the parser reads it back (settings, materials, hierarchy).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vyrrender/scenefile/vyrsceneapi.h"

// Writes the shader's definition (after the shaders it links to) unless the
// writer's shader map has it, and answers its id; 0 for no shader or a
// shader that links back to itself.
uint32_t vyr_shader_output(vyrScene_api *writer, const vyrShader *shader);
inline uint32_t vyr_shader_output_id(vyrScene_api *writer, const vyrShader *shader)
{
    return vyr_shader_output(writer, shader);
}

// One material block, after the shader definitions it refers to: `name`
// (null: the material's own), its icon when `icon` is set.
void vyr_material_output(vyrScene_api *writer, const vyrMaterial &material, const char *name, bool instance,
                         bool icon);

// The scene's body: icon and writer switches, plug-in sections, image and
// options sections, materials, then the hierarchy below the root. Read it
// under the scene lock.
void vyr_scene_write(vyrScene *scene, vyrScene_api *writer);
// Items and materials a save may leave out; both accept everything here.
struct vyrScene_item_filter {
    virtual ~vyrScene_item_filter() = default;
    virtual bool accept_item(const vyrGroup_item *item) const { return true; }
    virtual bool accept_material(const vyrMaterial *material) const { return true; }
};
// What a save leaves out of the materials and hierarchy, and where the
// geometry objects go.
struct vyrScene_write_options {
    // Format 8: materials referred to by name, no binary chunks.
    bool old_format = false;
    // Only the active model set: model-set groups are flattened and their
    // names, thumbnails and cameras left out.
    bool scene_set_save = false;
    // The shared options name an active scene set: the root's other model
    // sets and instances stay out of a scene set save.
    bool active_scene_set = false;
    // Path of a separate geometry file (in the scene file's folder), pulled
    // in by an include line; empty: the geometry objects go into the body.
    std::string geometry_file;
    const vyrScene_item_filter *filter = nullptr;
    // A self-contained render-job file: the cameras and binary chunks come
    // first, ahead of an empty group "Ignore me for rendering", and are not
    // repeated in the hierarchy.
    bool render_job = false;
    // The job renders an animation: every instance may be seen. A still
    // leaves out the instances (flag 0x4000) of a group marked so at the top
    // unless an animation uses them as its pivot.
    bool animation = false;
    // The job's layer shader: writes its definition and answers its id, 0
    // when the job has none. Cameras of a job take it as their "pixel" shader
    // and the current camera's environment.
    std::function<uint32_t(vyrScene_api *)> job_pixel_shader;
};
// Materials and hierarchy only, without the scene-level settings: groups
// with flag 0x800 and objects with flag 0x8000 are left out; hidden objects
// that instances use come first (or into the geometry file). False when the
// geometry file failed to write or close.
bool vyr_scene_write_contents(vyrScene *scene, vyrScene_api *writer, const vyrScene_write_options &options);
// The name form of an include line: between double quotes, or "xX" and two
// lower-case hexadecimal digits per byte when the name holds a line end, a
// double quote, a backslash or a byte of 128 or more.
std::string vyr_scene_quoted_name(const std::string &name);
// The body as text appended to `out`; false when the writer reports a fault.
bool vyr_scene_write_text(vyrScene *scene, std::string &out);

// Writes the scene model through the scene-description interface: shader
// definitions on demand (vyr_shader_output), and a whole scene body in the
// order the parser reads it back (settings, materials, hierarchy).
#pragma once

#include <cstdint>
#include <string>

#include "vyrrender/vyrsceneapi.h"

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
// What a save leaves out of the materials and hierarchy.
struct vyrScene_write_options {
    // Format 8: materials referred to by name, no binary chunks.
    bool old_format = false;
};
// Materials and hierarchy only, without the scene-level settings: groups
// with flag 0x800 and objects with flag 0x8000 are left out.
void vyr_scene_write_contents(vyrScene *scene, vyrScene_api *writer, const vyrScene_write_options &options);
// The body as text appended to `out`; false when the writer reports a fault.
bool vyr_scene_write_text(vyrScene *scene, std::string &out);

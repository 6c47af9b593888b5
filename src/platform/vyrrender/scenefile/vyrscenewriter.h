// Writes the scene model through the scene-description interface: shader
// definitions on demand (vyr_shader_output), and a whole scene body in the
// order the parser reads it back (settings, materials, hierarchy).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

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
// (null: the material's own), its preview image with `with_data`. The
// surface shader's id, or -1 when there is none or no material.
int32_t vyr_scene_write_material(vyrScene_api *writer, const vyrMaterial *material, bool instance_flag,
                                 const char *name, bool with_data);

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

// The materials and hierarchy of one save, without the scene-level
// settings. Groups with flag 0x800 and objects with flag 0x8000 are left
// out; hidden objects that instances use come first (or into the geometry
// file). Made and used under the scene lock.
class vyrRT_scene_writer {
public:
    vyrRT_scene_writer(vyrScene *scene, vyrScene_api *writer, const vyrScene_write_options &options = {});
    vyrRT_scene_writer(const vyrRT_scene_writer &) = delete;
    vyrRT_scene_writer &operator=(const vyrRT_scene_writer &) = delete;

    // Every material of the project the filter accepts, sub-materials of a
    // multi material first, except those of placements (written with them).
    void write_project_materials();
    // The geometry objects and the hierarchy below the root; false when
    // the geometry file failed to write or close.
    bool write_geometry_file();

private:
    bool accept_item(const vyrGroup_item *item) const;
    bool accept_material(const vyrMaterial *material) const;
    void write_material(const vyrMaterial *material, bool instance);
    void collect_references(const vyrGroup *group);
    void add_pivot(const vyrGroup_item *item);
    void write_cameras(const vyrGroup *group);
    void write_chunks(const vyrGroup *group);
    void write_chunk(const vyrGroup_item *item);
    void write_children(const vyrGroup *group, bool progress);
    bool is_geometry_object(const vyrGroup_item *item) const;
    void write_group(const vyrGroup *group);
    void write_item(const vyrGroup_item *item, bool restrict);
    bool restricted(const vyrGroup *group) const;
    bool walked(const vyrGroup &sub, bool restrict) const;
    void write_group_block(const vyrGroup_item *item, const vyrGroup &group);
    bool wants_center(const vyrGroup &group) const;
    std::string center_text(const vyrGroup &group) const;
    void write_instance(const vyrGroup_item *item);
    bool instance_written(const vyrGroup_item *item) const;
    void write_object(const vyrGroup_item *item);
    void write_material_ref(const vyrMaterial *material);
    void write_installer_item(const vyrGroup_item *item);
    void write_placement(const vyrGroup_item *item);
    void write_camera(const vyrGroup_item *item);
    void write_camera_block(const vyrCamera &camera, const char *name, uint32_t flags, uint32_t id, bool items);
    void write_camera_shader(const char *key, const vyrShader *shader);
    void write_job_pixel_shader();
    const vyrShader *environment_of(const vyrCamera &camera) const;
    bool chosen_camera_listed() const;
    void write_id(uint32_t id);
    void write_named_transform(const char *name, const vyrMatrix &matrix);
    void progress_after_item();
    void report_progress(const char *text);

    vyrScene *m_scene;
    vyrScene_api *m_w;
    vyrScene_write_options m_options;
    std::vector<const vyrMaterial *> m_materials;
    std::unordered_set<const vyrMaterial *> m_placed;
    std::unordered_set<const vyrMaterial *> m_written;
    std::unordered_set<uint32_t> m_geometry_ids;
    std::unordered_set<uint32_t> m_pivot_ids;
    bool m_job_pixel_asked = false;
    uint32_t m_job_pixel = 0;
    std::unordered_set<const vyrGroup_item *> m_geometry_written;
    uint32_t m_total = 0;
    uint32_t m_count = 0;
};

// The scene's body: icon and writer switches, plug-in sections, image and
// options sections, materials, then the hierarchy below the root. Read it
// under the scene lock.
void vyr_scene_write(vyrScene *scene, vyrScene_api *writer);
// The name form of an include line: between double quotes, or "xX" and two
// lower-case hexadecimal digits per byte when the name holds a line end, a
// double quote, a backslash or a byte of 128 or more.
std::string vyr_scene_quoted_name(const std::string &name);
// The body as text appended to `out`; false when the writer reports a fault.
bool vyr_scene_write_text(vyrScene *scene, std::string &out);

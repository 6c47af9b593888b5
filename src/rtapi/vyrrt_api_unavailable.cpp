// Entries of the operation table that this program does not offer yet:
// each warns and answers failure.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"




// The options are not read, so every request gets the same answer and no render is started.
bool vyrRT_api::render_image(const vyrRT_render_options &options)
{
    // The name is a literal typed by hand and is not checked against the table, so it must be
    // changed along with the method.
    vyrRT_operations::report_unavailable("render_image");
    return false;
}

// On the false answer info keeps whatever the caller had in it, so the result must be tested
// before the fields are read.
bool vyrRT_api::render_info_get(vyrRT_render_info *info)
{
    vyrRT_operations::report_unavailable("render_info_get");
    return false;
}

// A caller that honours this false stops here. The block and end calls do not depend on a begin
// and each report for themselves.
bool vyrRT_api::output_begin(const vyrRT_render_options &options)
{
    vyrRT_operations::report_unavailable("output_begin");
    return false;
}

// The block's pixels are neither read nor written.
bool vyrRT_api::output_block(vyrImage_block *block)
{
    vyrRT_operations::report_unavailable("output_block");
    return false;
}

bool vyrRT_api::output_end()
{
    vyrRT_operations::report_unavailable("output_end");
    return false;
}

// There is no result to test, so the warning is the only sign that no file was written. The
// user_data pointer is not kept or handed on.
void vyrRT_api::scene_save(const char *file_name, uint32_t flags, void *user_data)
{
    vyrRT_operations::report_unavailable("scene_save");
}

// The target is not stored, so no tie between the two scenes exists after the call.
void vyrRT_api::scene_link(vyrScene_api *target)
{
    vyrRT_operations::report_unavailable("scene_link");
}

void vyrRT_api::scene_set_save(const char *file_name)
{
    vyrRT_operations::report_unavailable("scene_set_save");
}

// The pointer is not kept, so the mapping stays entirely the caller's and texture names go on
// unmapped by this call.
void vyrRT_api::texture_name_mapping_set(vyrRT_texture_name_mapping *mapping)
{
    vyrRT_operations::report_unavailable("texture_name_mapping_set");
}

void vyrRT_api::model_clear()
{
    vyrRT_operations::report_unavailable("model_clear");
}

// Neither clear nor set changes anything here. The false is a failure answer, and only the warning
// tells it from a plain "not modified".
bool vyrRT_api::scene_modified(bool clear, bool set)
{
    vyrRT_operations::report_unavailable("scene_modified");
    return false;
}

void vyrRT_api::export_obj(const char *file_name)
{
    vyrRT_operations::report_unavailable("export_obj");
}

bool vyrRT_api::settings_get(int32_t flag, void *value)
{
    vyrRT_operations::report_unavailable("settings_get");
    return false;
}

bool vyrRT_api::settings_set(int32_t flag, const void *value)
{
    vyrRT_operations::report_unavailable("settings_set");
    return false;
}

// The camera_id is not looked up, so a valid and an invalid id give the same false, and settings
// stays unwritten.
bool vyrRT_api::environment_settings_get(uint32_t camera_id, vyrRT_environment_settings *settings)
{
    vyrRT_operations::report_unavailable("environment_settings_get");
    return false;
}

// The settings are not copied, so a later get cannot return them.
void vyrRT_api::environment_settings_set(uint32_t camera_id, const vyrRT_environment_settings *settings)
{
    vyrRT_operations::report_unavailable("environment_settings_set");
}

// The camera struct is left as the caller passed it, so one that was not initialised is still not
// initialised after the false.
bool vyrRT_api::camera_get_active(vyrRT_camera *camera)
{
    vyrRT_operations::report_unavailable("camera_get_active");
    return false;
}

bool vyrRT_api::camera_get(uint32_t camera_id, vyrRT_camera *camera)
{
    vyrRT_operations::report_unavailable("camera_get");
    return false;
}

void vyrRT_api::camera_use(uint32_t camera_id)
{
    vyrRT_operations::report_unavailable("camera_use");
}

// No camera is made and the name is not copied.
uint32_t vyrRT_api::camera_create(const char *name)
{
    vyrRT_operations::report_unavailable("camera_create");
    // An unsigned id has no negative value to mean failure, so all bits set (4294967295) stands
    // for it, as in material_clone. Callers must compare with that value and not with zero.
    return 0xFFFFFFFFu;
}

void vyrRT_api::camera_set_active(const vyrRT_camera *camera)
{
    vyrRT_operations::report_unavailable("camera_set_active");
}

void vyrRT_api::camera_set(uint32_t camera_id, const vyrRT_camera *camera)
{
    vyrRT_operations::report_unavailable("camera_set");
}

void vyrRT_api::camera_remove(uint32_t camera_id)
{
    vyrRT_operations::report_unavailable("camera_remove");
}

void vyrRT_api::camera_set_environment_lock(uint32_t camera_id, bool locked)
{
    vyrRT_operations::report_unavailable("camera_set_environment_lock");
}

// A false here does not mean that the pixel was empty: x, y and flags are not looked at and result
// is not filled in.
bool vyrRT_api::pick(int32_t x, int32_t y, uint32_t flags, vyrRT_pick *result)
{
    vyrRT_operations::report_unavailable("pick");
    return false;
}

// Neither vector is written, so origin and direction must not be used after the false.
bool vyrRT_api::primary_ray_get(int32_t x, int32_t y, vyrVector *origin, vyrVector *direction)
{
    vyrRT_operations::report_unavailable("primary_ray_get");
    return false;
}

// The mesh is not copied or kept, and the caller goes on owning it.
bool vyrRT_api::object_mesh_set(uint32_t object_id, const vyrTrimesh *mesh)
{
    vyrRT_operations::report_unavailable("object_mesh_set");
    return false;
}

// Nothing is allocated into mesh and transform is not set to identity, so there is nothing to free
// or apply afterwards.
bool vyrRT_api::object_mesh_get(uint32_t object_id, vyrTrimesh *mesh, vyrMatrix *transform)
{
    vyrRT_operations::report_unavailable("object_mesh_get");
    return false;
}

void vyrRT_api::object_hide(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_hide");
}

void vyrRT_api::object_unhide(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_unhide");
}

// No deletion is recorded, so there is no state that object_undelete could bring back.
void vyrRT_api::object_delete(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_delete");
}

void vyrRT_api::object_undelete(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_undelete");
}

bool vyrRT_api::object_center_get(uint32_t instance_id, vyrVector *center)
{
    vyrRT_operations::report_unavailable("object_center_get");
    return false;
}

// Both corners stay as they were. They are not set to an empty box, so a caller merging bounds
// must skip this object on false.
bool vyrRT_api::object_bounds_get(uint32_t instance_id, vyrVector *low, vyrVector *high)
{
    vyrRT_operations::report_unavailable("object_bounds_get");
    return false;
}

void vyrRT_api::object_rounded_edges(uint32_t object_id, float radius, int32_t quality)
{
    vyrRT_operations::report_unavailable("object_rounded_edges");
}

// Radius and quality are not zeroed, so the false must not be taken for "no rounding".
bool vyrRT_api::object_rounded_edges_get(uint32_t object_id, float *radius, int32_t *quality)
{
    vyrRT_operations::report_unavailable("object_rounded_edges_get");
    return false;
}

// The fast flag makes no difference here, and the object keeps the transform it had.
void vyrRT_api::object_transform2(uint32_t object_id, const vyrMatrix &transform, bool fast)
{
    vyrRT_operations::report_unavailable("object_transform2");
}

void vyrRT_api::group_transform(uint32_t group_id, const vyrMatrix &transform, bool fast)
{
    vyrRT_operations::report_unavailable("group_transform");
}

void vyrRT_api::group_item_transform(uint32_t item_id, const vyrMatrix &transform)
{
    vyrRT_operations::report_unavailable("group_item_transform");
}

void vyrRT_api::set_time(float time)
{
    vyrRT_operations::report_unavailable("set_time");
}

// Null is the failure answer, so callers must test it before they open the edit.
vyrAnimation_edit *vyrRT_api::animation_edit_get(uint32_t animation_id)
{
    vyrRT_operations::report_unavailable("animation_edit_get");
    return nullptr;
}

void vyrRT_api::animation_edit_set(vyrAnimation_edit *edit)
{
    vyrRT_operations::report_unavailable("animation_edit_set");
}

// Nothing is released here. The getter above returns only null, so it hands out no edit that would
// need freeing.
void vyrRT_api::animation_edit_free(vyrAnimation_edit *edit)
{
    vyrRT_operations::report_unavailable("animation_edit_free");
}

void vyrRT_api::material_assign(uint32_t object_id, uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_assign");
}

void vyrRT_api::material_delete(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_delete");
}

void vyrRT_api::material_rename(uint32_t material_id, const char *name)
{
    vyrRT_operations::report_unavailable("material_rename");
}

void vyrRT_api::material_select(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_select");
}

void vyrRT_api::execute_geometry_shaders(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("execute_geometry_shaders");
}

// The source material is not looked up. The result is the same no-id value as in camera_create, so
// it must be tested before it is assigned to an object.
uint32_t vyrRT_api::material_clone(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_clone");
    return 0xFFFFFFFFu;
}

// Null comes back for every id, so it says nothing about whether the material exists.
vyrShader_edit *vyrRT_api::material_edit_get(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_edit_get");
    return nullptr;
}

// The edit is not applied and not taken over: it still belongs to the caller after the call.
void vyrRT_api::material_edit_set(vyrShader_edit *edit)
{
    vyrRT_operations::report_unavailable("material_edit_set");
}

void vyrRT_api::material_edit_free(vyrShader_edit *edit)
{
    vyrRT_operations::report_unavailable("material_edit_free");
}

// The vector is not cleared, so ids from an earlier use are still in it. Test the result, not the
// size.
bool vyrRT_api::material_ids_get(std::vector<uint32_t> &ids)
{
    vyrRT_operations::report_unavailable("material_ids_get");
    return false;
}

bool vyrRT_api::material_file_read(const char *file_name)
{
    vyrRT_operations::report_unavailable("material_file_read");
    return false;
}

bool vyrRT_api::material_file_save(const char *file_name, const std::vector<uint32_t> &material_ids)
{
    vyrRT_operations::report_unavailable("material_file_save");
    return false;
}

// No preview state is set up, so there is nothing for material_sphere_end to undo.
bool vyrRT_api::material_sphere_begin()
{
    vyrRT_operations::report_unavailable("material_sphere_begin");
    return false;
}

// The block keeps its old pixels, so showing it after a false would show the previous picture.
bool vyrRT_api::material_sphere_render(uint32_t material_id, vyrImage_block *block)
{
    vyrRT_operations::report_unavailable("material_sphere_render");
    return false;
}

void vyrRT_api::material_sphere_end()
{
    vyrRT_operations::report_unavailable("material_sphere_end");
}

bool vyrRT_api::material_scene_begin(const char *file_name)
{
    vyrRT_operations::report_unavailable("material_scene_begin");
    return false;
}

bool vyrRT_api::material_scene_render(uint32_t material_id, vyrImage_block *block)
{
    vyrRT_operations::report_unavailable("material_scene_render");
    return false;
}

// Calling this after a failed begin only adds one more warning.
void vyrRT_api::material_scene_end()
{
    vyrRT_operations::report_unavailable("material_scene_end");
}

// As with material_ids_get, names already in the vector stay there.
bool vyrRT_api::material_textures_get(uint32_t material_id, std::vector<std::string> &file_names)
{
    vyrRT_operations::report_unavailable("material_textures_get");
    return false;
}

bool vyrRT_api::textures_get(std::vector<std::string> &file_names)
{
    vyrRT_operations::report_unavailable("textures_get");
    return false;
}

// The file name is not read, so the false does not tell whether such a texture is loaded.
bool vyrRT_api::texture_reload(const char *file_name)
{
    vyrRT_operations::report_unavailable("texture_reload");
    return false;
}

// References to the old name are left as they are, so callers must not go on to use the new one.
bool vyrRT_api::texture_rename(const char *from, const char *to)
{
    vyrRT_operations::report_unavailable("texture_rename");
    return false;
}

// The item stays in the group it was in.
void vyrRT_api::move_group_item(uint32_t item_id, uint32_t group_id)
{
    vyrRT_operations::report_unavailable("move_group_item");
}



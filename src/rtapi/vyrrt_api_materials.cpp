// Material, texture and environment-settings operations of the api.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"




// Nothing is stored in settings; on false the caller still has whatever it put there.
bool vyrRT_api::environment_settings_get(uint32_t camera_id, vyrRT_environment_settings *settings)
{
    vyrRT_operations::report_unavailable("environment_settings_get");
    return false;
}

void vyrRT_api::environment_settings_set(uint32_t camera_id, const vyrRT_environment_settings *settings)
{
    vyrRT_operations::report_unavailable("environment_settings_set");
}

// Neither id is looked up, so an unknown object or material gets the same report as a valid one.
void vyrRT_api::material_assign(uint32_t object_id, uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_assign");
}

// The id is not retired: nothing is removed and no other state changes.
void vyrRT_api::material_delete(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_delete");
}

// The name is not copied or kept, so the caller's string need only last for the call.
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

// No copy is made. The result is the all-ones id 4294967295, which must not be passed on as a
// material.
uint32_t vyrRT_api::material_clone(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_clone");
    return 0xFFFFFFFFu;
}

// The result is null on each call, so callers must test it before touching the edit.
vyrShader_edit *vyrRT_api::material_edit_get(uint32_t material_id)
{
    vyrRT_operations::report_unavailable("material_edit_get");
    return nullptr;
}

// Does not read the edit or take it over; whoever holds it still owns it.
void vyrRT_api::material_edit_set(vyrShader_edit *edit)
{
    vyrRT_operations::report_unavailable("material_edit_set");
}

// Leaves the edit untouched and releases no memory. As material_edit_get hands out only null, no
// edit obtained there is waiting to be freed.
void vyrRT_api::material_edit_free(vyrShader_edit *edit)
{
    vyrRT_operations::report_unavailable("material_edit_free");
}

// The list is neither cleared nor filled, so entries from earlier use remain in ids when this
// returns false.
bool vyrRT_api::material_ids_get(std::vector<uint32_t> &ids)
{
    vyrRT_operations::report_unavailable("material_ids_get");
    return false;
}

// The file is not opened; false says nothing about whether it exists.
bool vyrRT_api::material_file_read(const char *file_name)
{
    vyrRT_operations::report_unavailable("material_file_read");
    return false;
}

// False tells the caller to skip the render and end calls that would follow.
bool vyrRT_api::material_sphere_begin()
{
    vyrRT_operations::report_unavailable("material_sphere_begin");
    return false;
}

// No pixels are written to the block, so its contents must not be shown as a preview.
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

void vyrRT_api::material_scene_end()
{
    vyrRT_operations::report_unavailable("material_scene_end");
}

// Like material_ids_get, leaves the list as it was; an empty list together with false does not
// mean that the material has no textures.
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

bool vyrRT_api::texture_reload(const char *file_name)
{
    vyrRT_operations::report_unavailable("texture_reload");
    return false;
}

// Neither name is examined, and references to the old name stay as they are.
bool vyrRT_api::texture_rename(const char *from, const char *to)
{
    vyrRT_operations::report_unavailable("texture_rename");
    return false;
}


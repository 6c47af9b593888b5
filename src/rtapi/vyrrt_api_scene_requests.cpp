// Entries of the operation table that this program does not offer yet:
// each warns and answers failure.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"

void vyrRT_api::scene_save(const char *file_name, uint32_t flags, void *user_data)
{
    vyrRT_operations::report_unavailable("scene_save");
}

void vyrRT_api::scene_link(vyrScene_api *target)
{
    vyrRT_operations::report_unavailable("scene_link");
}

void vyrRT_api::scene_set_save(const char *file_name)
{
    vyrRT_operations::report_unavailable("scene_set_save");
}

void vyrRT_api::texture_name_mapping_set(vyrRT_texture_name_mapping *mapping)
{
    vyrRT_operations::report_unavailable("texture_name_mapping_set");
}

void vyrRT_api::model_clear()
{
    vyrRT_operations::report_unavailable("model_clear");
}

bool vyrRT_api::scene_modified(bool clear, bool set)
{
    vyrRT_operations::report_unavailable("scene_modified");
    return false;
}

bool vyrRT_api::material_file_save(const char *file_name, const std::vector<uint32_t> &material_ids)
{
    vyrRT_operations::report_unavailable("material_file_save");
    return false;
}

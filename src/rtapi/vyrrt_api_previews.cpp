/*
 * Answers the calls that begin, render and end material previews, on a sphere or in a scene file,
 * by reporting each as unavailable. Calls with a result return false, and image blocks stay
 * unwritten. No state is kept between calls, so their order has no effect here.
 */
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"

bool vyrRT_api::material_sphere_begin()
{
    vyrRT_operations::report_unavailable("material_sphere_begin");
    return false;
}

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

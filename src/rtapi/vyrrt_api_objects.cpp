// Object, group, picking and animation operations of the api.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"




// False here means that no picking took place, not that the pixel is empty; result stays
// unwritten.
bool vyrRT_api::pick(int32_t x, int32_t y, uint32_t flags, vyrRT_pick *result)
{
    vyrRT_operations::report_unavailable("pick");
    return false;
}

// Both vectors keep their old values, so a caller must not build a ray from them after false.
bool vyrRT_api::primary_ray_get(int32_t x, int32_t y, vyrVector *origin, vyrVector *direction)
{
    vyrRT_operations::report_unavailable("primary_ray_get");
    return false;
}

// The mesh is only borrowed for the call and is not copied, so ownership stays with the caller.
bool vyrRT_api::object_mesh_set(uint32_t object_id, const vyrTrimesh *mesh)
{
    vyrRT_operations::report_unavailable("object_mesh_set");
    return false;
}

// Neither output is filled: mesh and transform are as the caller left them.
bool vyrRT_api::object_mesh_get(uint32_t object_id, vyrTrimesh *mesh, vyrMatrix *transform)
{
    vyrRT_operations::report_unavailable("object_mesh_get");
    return false;
}

// Visibility does not change, and without a result the caller learns of this only through the
// report.
void vyrRT_api::object_hide(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_hide");
}

void vyrRT_api::object_unhide(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_unhide");
}

void vyrRT_api::object_delete(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_delete");
}

void vyrRT_api::object_undelete(uint32_t object_id)
{
    vyrRT_operations::report_unavailable("object_undelete");
}

// Sets no default centre such as the origin; the vector must be ignored on false.
bool vyrRT_api::object_center_get(uint32_t instance_id, vyrVector *center)
{
    vyrRT_operations::report_unavailable("object_center_get");
    return false;
}

// The box corners are not reset to an empty box, so merging them into other bounds after false
// would use stale values.
bool vyrRT_api::object_bounds_get(uint32_t instance_id, vyrVector *low, vyrVector *high)
{
    vyrRT_operations::report_unavailable("object_bounds_get");
    return false;
}

void vyrRT_api::object_rounded_edges(uint32_t object_id, float radius, int32_t quality)
{
    vyrRT_operations::report_unavailable("object_rounded_edges");
}

// Reads back nothing that object_rounded_edges was given, since that call stores neither the
// radius nor the quality.
bool vyrRT_api::object_rounded_edges_get(uint32_t object_id, float *radius, int32_t *quality)
{
    vyrRT_operations::report_unavailable("object_rounded_edges_get");
    return false;
}

// The matrix is not applied and fast makes no difference; the same holds for group_transform.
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

// Returns null on each call, so there is no edit to change, set or free afterwards.
vyrAnimation_edit *vyrRT_api::animation_edit_get(uint32_t animation_id)
{
    vyrRT_operations::report_unavailable("animation_edit_get");
    return nullptr;
}

void vyrRT_api::animation_edit_set(vyrAnimation_edit *edit)
{
    vyrRT_operations::report_unavailable("animation_edit_set");
}

// Does not delete the edit; a non-null pointer passed in stays the caller's responsibility.
void vyrRT_api::animation_edit_free(vyrAnimation_edit *edit)
{
    vyrRT_operations::report_unavailable("animation_edit_free");
}

// The item stays in its present group, and neither id is checked.
void vyrRT_api::move_group_item(uint32_t item_id, uint32_t group_id)
{
    vyrRT_operations::report_unavailable("move_group_item");
}



// Camera operations of the api.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"




// Leaves camera unwritten, so the caller must check the false result before reading it.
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

// Has no result to check; the report is the only sign that the active camera was not switched.
void vyrRT_api::camera_use(uint32_t camera_id)
{
    vyrRT_operations::report_unavailable("camera_use");
}

// Fails with 4294967295 rather than 0, so callers must compare against that value before using the
// id.
uint32_t vyrRT_api::camera_create(const char *name)
{
    vyrRT_operations::report_unavailable("camera_create");
    return 0xFFFFFFFFu;
}

void vyrRT_api::camera_set_active(const vyrRT_camera *camera)
{
    vyrRT_operations::report_unavailable("camera_set_active");
}

// The record is not read or kept, so camera_get cannot return it later.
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


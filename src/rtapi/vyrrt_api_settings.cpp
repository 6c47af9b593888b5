// Render settings by flag number.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"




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


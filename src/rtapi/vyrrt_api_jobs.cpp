// Entries of the operation table that this program does not offer yet:
// each warns and answers failure.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"

void vyrRT_api::export_obj(const char *file_name)
{
    vyrRT_operations::report_unavailable("export_obj");
}

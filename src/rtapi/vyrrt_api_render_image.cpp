// Entries of the operation table that this program does not offer yet:
// each warns and answers failure.
#include "rtapi/vyrrt_api.h"
#include "rtapi/vyrrt_operations.h"

bool vyrRT_api::render_image(const vyrRT_render_options &options)
{
    vyrRT_operations::report_unavailable("render_image");
    return false;
}

bool vyrRT_api::render_info_get(vyrRT_render_info *info)
{
    vyrRT_operations::report_unavailable("render_info_get");
    return false;
}

bool vyrRT_api::output_begin(const vyrRT_render_options &options)
{
    vyrRT_operations::report_unavailable("output_begin");
    return false;
}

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

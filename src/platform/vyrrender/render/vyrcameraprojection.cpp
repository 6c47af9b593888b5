/*
 * Converts a scene camera with vyr_camera_to_pt and copies out its placement and lens fields, so
 * an overlay uses the tracer's own numbers.
 */
#include "vyrrender/render/vyrcameraprojection.h"

#include "vyrrender/render/vyrscenetopt_parts.h"

vyrCamera_projection vyr_camera_projection(const vyrCamera &camera, int width, int height)
{
    const vyr::pt::Camera pt = vyr_camera_to_pt(camera, width, height);
    vyrCamera_projection out;
    out.cameraToWorld = pt.cameraToWorld;
    out.fovY = pt.fovY;
    out.aspect = pt.aspect;
    out.orthographic = pt.orthographic;
    out.orthoHeight = pt.orthoHeight;
    return out;
}

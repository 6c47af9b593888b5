// Primary rays of the tracing interface: the scene's current camera through
// an image point.
#include <cmath>

#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/render/vyrscenetopt_parts.h"

namespace {

// The centre of the lens.
constexpr vyr::pt::Sample2 kLensCentre{0.5f, 0.5f};

} // namespace

// Converts the scene's camera afresh on each call and shoots through (x + dx, y + dy), so x = 10
// with dx = 0.5 aims at 10.5. Without a camera or options it returns false and leaves the ray
// untouched.
bool vyrRay::make_primary_ray(int32_t x, int32_t y, double dx, double dy)
{
    const vyrCamera *camera = vyr_camera_get(scene);
    const vyrScene_options *options = vyr_scene_options(scene);
    if (!camera || !options)
        return false;
    const int width = options->width > 0 ? options->width : 1;
    const int height = options->height > 0 ? options->height : 1;
    vyr::pt::CameraModel model;
    model.set(vyr_camera_to_pt(*camera, width, height), width, height);
    const vyr::pt::Ray primary = model.generate(float(x + dx), float(y + dy), kLensCentre);
    origin = {primary.origin.x, primary.origin.y, primary.origin.z};
    direction = {primary.direction.x, primary.direction.y, primary.direction.z};
    // Clears what an earlier trace left, so that a reused ray does not report an old hit.
    dist = kNoHit;
    hit_object = nullptr;
    hit_material = nullptr;
    return true;
}

bool vyrRay::intersect_primary(int32_t x, int32_t y, double dx, double dy)
{
    return make_primary_ray(x, y, dx, dy) && intersect();
}

// The reverse of make_primary_ray: takes a world point into camera space, then to u and v, which
// run from -1 to 1 across the image. Points outside the view still succeed, with coordinates
// beyond the image; either output may be null.
bool vyr_pixel_location(vyrScene *scene, const vyrVector &point, double *x, double *y)
{
    const vyrCamera *camera = vyr_camera_get(scene);
    const vyrScene_options *options = vyr_scene_options(scene);
    if (!camera || !options || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        return false;
    const int width = options->width > 0 ? options->width : 1;
    const int height = options->height > 0 ? options->height : 1;
    const vyr::pt::Camera view = vyr_camera_to_pt(*camera, width, height);
    vyrMatrix worldToCamera = view.cameraToWorld;
    if (!worldToCamera.invert())
        return false;
    const vyrVector p = worldToCamera.transform_pos(point);
    const double aspect = view.aspect > 0 ? view.aspect : double(width) / double(height);
    double u, v;
    if (view.orthographic) {
        const double half = 0.5 * view.orthoHeight;
        u = p.x / (half * aspect);
        v = p.y / half;
    } else {
        // The camera looks down -z. Written as a negation, the test also turns away NaN, and z = 0
        // never reaches the division.
        if (!(p.z < 0))
            return false;
        const double t = std::tan(0.5 * double(view.fovY) * M_PI / 180.0);
        // At 200 x 100 with aspect 2 and a 90 degree fovY, t is 1; the point (1, 0.5, -1) gives u
        // = v = 0.5, hence x = 150 and y = 25.
        u = p.x / (-p.z * t * aspect);
        v = p.y / (-p.z * t);
    }
    if (x)
        *x = 0.5 * (u + 1.0) * width;
    // v points up while rows count from the top, hence the flip.
    if (y)
        *y = 0.5 * (1.0 - v) * height;
    return true;
}

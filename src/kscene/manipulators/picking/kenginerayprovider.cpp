/*
 * Casts the manipulator's rays through the engine's own camera, after scaling view positions to
 * render-image pixels; eyePosition takes the origin of the ray through the middle of the view.
 */
#include "kscene/manipulators/picking/kenginerayprovider.h"

#include "kscene/manipulators/handles/kmanipulator.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

// The facade keeps ray type 1 of its thread for its picks.
constexpr int kManipulatorRayType = 2;

} // namespace

bool KEngineRayProvider::rayThrough(const KManipulator &manipulator, int x, int y, int dx, int dy,
                                    vyrVector &origin, vyrVector &direction) const
{
    if (!api_)
        return false;
    // Held until return, because the scene, its options and the ray are all used below.
    vyrRT_api_lock guard(*api_);
    vyrScene *scene = api_->scene_get();
    vyrScene_options *options = scene ? vyr_scene_options(scene) : nullptr;
    vyrRay *ray = scene ? vyr_get_primary_ray(scene, vyr_thread_id_get(), kManipulatorRayType) : nullptr;
    if (!ray || !options)
        return false;
    // The view shows the whole render image: logical view pixels to image
    // pixels.
    const int vw = manipulator.viewportWidth(), vh = manipulator.viewportHeight();
    // An 800 pixel wide view of a 1600 pixel image gives sx = 2: x = 100 becomes 200 and dx = 3
    // becomes 6. An unknown size falls back to 1.
    const double sx = vw > 0 && options->width > 0 ? double(options->width) / vw : 1.0;
    const double sy = vh > 0 && options->height > 0 ? double(options->height) / vh : 1.0;
    // The position is cut to a whole pixel while the displacement keeps its fraction.
    if (!ray->make_primary_ray(int32_t(x * sx), int32_t(y * sy), dx * sx, dy * sy))
        return false;
    origin = ray->origin;
    direction = ray->direction;
    return true;
}

vyrVector KEngineRayProvider::eyePosition(const KManipulator &manipulator) const
{
    vyrVector origin, direction;
    const int cx = manipulator.viewportWidth() / 2, cy = manipulator.viewportHeight() / 2;
    return rayThrough(manipulator, cx, cy, 0, 0, origin, direction) ? origin : vyrVector();
}

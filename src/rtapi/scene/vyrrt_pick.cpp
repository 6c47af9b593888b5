#include "rtapi/scene/vyrrt_pick.h"

#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace vyrRT_picking {

namespace {

constexpr double kMinDistance = 1e-5;
constexpr double kMaxDistance = 1e20;
// A skipped surface is left behind by this factor of its distance.
constexpr double kSkipFactor = 1.00001;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The pixel centre.
constexpr double kCentre = 0.5;

vyrShader *surfaceShader(const vyrRay *ray)
{
    return ray->hit_material ? ray->hit_material->shader : nullptr;
}

bool hasSurface(const vyrRay *ray)
{
    return ray->hit_object && ray->hit_material;
}

bool intersect(vyrRay *ray, int pass, int32_t x, int32_t y)
{
    ray->hit_object = nullptr;
    const bool hit = pass == 0 ? ray->intersect_primary(x, y, kCentre, kCentre) : ray->intersect();
    const bool light = ray->intersect_light();
    return (hit || light) && hasSurface(ray);
}

// A cut-away surface decides itself where the ray really ends.
bool resolveCutaway(vyrRay *ray, uint32_t flags)
{
    vyrShader *shader = surfaceShader(ray);
    if ((flags & NO_CUTAWAY) || !vyr_shader_is(shader, "vyr_cutaway"))
        return true;
    vyr_call_info_shader(ray, shader, VYR_INFO_RESOLVE_HIT, nullptr);
    return hasSurface(ray);
}

void record(const vyrRay *ray, vyrRT_pick &out)
{
    out.hit_distance = ray->dist;
    out.hit_point = ray->hit_pos;
    out.object_id = ray->hit_object->id;
    out.material_id = ray->hit_material->id;
}

bool passesThrough(vyrRay *ray)
{
    vyrShader *shader = surfaceShader(ray);
    return shader && vyr_call_info_shader(ray, shader, VYR_INFO_PASS_THROUGH, nullptr) != 0;
}

void skip(vyrRay *ray, vyrRT_pick &out)
{
    out.object_id = out.material_id = kNone;
    ray->hit_object = nullptr;
    ray->hit_material = nullptr;
    ray->min_dist = ray->dist * kSkipFactor;
    ray->dist = kMaxDistance;
}

} // namespace

bool pick(vyrRay *ray, int32_t x, int32_t y, uint32_t flags, vyrRT_pick &out)
{
    out.ray = ray;
    out.pick_extra = 0;
    out.object_id = out.material_id = kNone;
    if (!ray)
        return false;
    // Before the first frame, or after a change the sampler has not taken
    // up yet, the pick traces the scene as it is now.
    std::shared_ptr<const vyrTrace_world> traced = vyr_scene_trace_world_fresh(ray->scene);
    // What callers then ask of the hit meets the same world.
    vyr_scene_trace_world_keep(ray->scene, traced);
    vyrTrace_world_scope now(ray->scene, std::move(traced));
    ray->min_dist = kMinDistance;
    ray->dist = kMaxDistance;
    for (int pass = 0; pass < kMaxIntersections; ++pass) {
        if (!intersect(ray, pass, x, y) || !resolveCutaway(ray, flags))
            return false;
        record(ray, out);
        if (!passesThrough(ray))
            return true;
        skip(ray, out);
    }
    return false;
}

} // namespace vyrRT_picking

// The rays of the tracing interface: queries on the published trace world
// and continuation rays from the thread's ray context.
#include <algorithm>
#include <cmath>

#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrtracehit.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

// A continuation ray skips this much of its way, relative to the size of
// the coordinates, so that it does not meet the surface it leaves.
constexpr double kRelativeOffset = 1e-4;

using vyrtrace::toVector;

vyrVector facing(const vyrVector &n, const vyrVector &direction) { return n.dot(direction) > 0 ? -n : n; }

template <class T> T *entryOf(const std::vector<T *> &table, uint32_t index)
{
    return index < table.size() ? table[index] : nullptr;
}

}  // namespace

double vyr_ray_offset(const vyrVector &p)
{
    const double size = std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return std::isfinite(size) ? kRelativeOffset * size : kRelativeOffset;
}

bool vyrRay::intersect()
{
    const vyrTrace_world *traced = vyr_scene_trace_world_peek(scene);
    if (!traced || !traced->world)
        return false;
    vyr::pt::Ray query;
    if (!vyrtrace::toPtRay(*this, query))
        return false;
    ++vyr_ray_context()->counts.bounce;
    const vyr::pt::Hit hit = traced->world->accel().intersect(query);
    if (!hit.valid())
        return false;

    const vyr::pt::SurfacePoint sp = traced->world->surface(hit);
    dist = hit.t;
    hit_object = entryOf(traced->objects, hit.instance);
    hit_material = entryOf(traced->materials, hit.instance);
    hit_pos = toVector(sp.p);
    hit_normal = facing(toVector(sp.ns), direction);
    geom_normal = toVector(sp.ng);
    hit_local = toVector(traced->world->objectPoint(hit));
    hit_local_normal = toVector(traced->world->objectNormal(hit));
    hit_uv[0] = sp.uv.u;
    hit_uv[1] = sp.uv.v;
    return true;
}

vyrRay *vyrRay::new_ray(int type)
{
    vyrRay_context *own = vyr_ray_context();
    const uint64_t slot = own->ray_mark / vyrRay_context::kRayBytes;
    if (type != 0 || slot >= vyrRay_context::kMaxRays)
        return nullptr;
    // This ray may sit in the slot about to be reused; take what the new
    // one needs first.
    vyrRay next;
    next.origin = hit_pos;
    next.direction = direction;
    next.min_dist = vyr_ray_offset(hit_pos);
    next.dist = kNoHit;
    next.context = own;
    next.scene = scene;
    next.depth = depth + 1;
    next.flags = flags;
    next.effective_flags = flags | effective_flags;

    while (own->rays.size() <= slot)
        own->rays.emplace_back();
    vyrRay *out = &own->rays[size_t(slot)];
    *out = next;
    own->ray_mark += vyrRay_context::kRayBytes;
    return out;
}

namespace {

// The hit again, a little beyond where intersect() stopped: the ray keeps
// its point, not the triangle. Null where the ray met nothing, the scene has
// no world or the surface met now is not the ray's.
const vyr::pt::World *hitAgain(const vyrRay *ray, vyr::pt::Ray &query, vyr::pt::Hit &hit)
{
    if (!ray || !vyrtrace::hasHit(ray) || !ray->scene)
        return nullptr;
    const vyrTrace_world *traced = vyr_scene_trace_world_peek(ray->scene);
    if (!traced || !traced->world)
        return nullptr;
    vyrRay probe = *ray;
    probe.dist = ray->dist * (1.0 + 1e-6) + 1e-6;
    if (!vyrtrace::toPtRay(probe, query))
        return nullptr;
    const vyr::pt::World &world = *traced->world;
    hit = world.accel().intersect(query);
    if (!hit.valid() || entryOf(traced->materials, hit.instance) != ray->hit_material)
        return nullptr;
    return &world;
}

}  // namespace

bool vyr_ray_textured_diffuse(const vyrRay *ray, vyrColor *out)
{
    vyr::pt::Ray query;
    vyr::pt::Hit hit;
    const vyr::pt::World *world = out ? hitAgain(ray, query, hit) : nullptr;
    if (!world || !world->textured(hit.instance))
        return false;
    vyr::pt::SurfacePoint sp = world->surface(hit);
    const vyr::pt::ShadingParams p = world->texturedMaterial(
        hit, query.direction, 0.f, nullptr, ray->depth == 0 ? vyr::pt::RayKind::Camera : vyr::pt::RayKind::Bounce, sp);
    if (!isFinite(p.diffuse))
        return false;
    *out = vyrtrace::toColor(p.diffuse);
    return true;
}

int vyr_ray_label_layer(const vyrRay *ray)
{
    vyr::pt::Ray query;
    vyr::pt::Hit hit;
    const vyr::pt::World *world = hitAgain(ray, query, hit);
    return world ? world->labelLayer(hit, query.direction) : 0;
}

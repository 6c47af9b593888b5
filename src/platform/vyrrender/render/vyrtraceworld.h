// What rays of the tracing interface hit: the path tracer's world built by
// an image sampler, with the scene records behind its instances. The sampler
// that built it publishes it on the scene; rays read it while a frame
// renders.
#pragma once

#include <memory>
#include <vector>

#include "vyrrender/pt/geometry/ptworld.h"

struct vyrScene;
struct vyrObject;
struct vyrMaterial;
struct vyrShader;
struct vyrRay;

struct vyrTrace_world {
    // The world rays trace; `keep`, when set, owns it, so the world lives as
    // long as any holder of this record, however the sampler rebuilds.
    const vyr::pt::World *world = nullptr;
    std::shared_ptr<const vyr::pt::World> keep;
    // Per path-tracer instance: the object and the material behind it.
    std::vector<vyrObject *> objects;
    std::vector<vyrMaterial *> materials;
    // The environment shader the world's environment was made from, and the
    // environment's mean radiance over the sphere.
    const vyrShader *environment_shader = nullptr;
    vyrColor environment_mean{0.f};
};

// The environment's mean as `world` has it, into `records`.
void vyr_trace_world_take_mean(vyrTrace_world &records, const vyr::pt::World &world);

// Null withdraws it. The publisher withdraws the record before the scene
// goes; a record without `keep` also before its world goes.
void vyr_scene_set_trace_world(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world);
std::shared_ptr<const vyrTrace_world> vyr_scene_trace_world(vyrScene *scene);
// What the calling thread's rays trace (its kept record, see below, before
// the published one), without taking a reference, for the library's inner
// loops: valid until the calling thread next asks for a trace world.
const vyrTrace_world *vyr_scene_trace_world_peek(vyrScene *scene);

// The diffuse colour of the surface `ray` hit (by intersect), with its
// texture program's values there; false where the hit surface has none or
// the ray met nothing, `out` then unchanged.
bool vyr_ray_textured_diffuse(const vyrRay *ray, vyrColor *out);
// The 1-based layer of the label stack of the surface `ray` hit (by
// intersect) that lies on top there; 0 where none covers the hit.
int vyr_ray_label_layer(const vyrRay *ray);

// The published record goes stale when its sampler learns that the scene
// changed, until the sampler publishes the next one.
void vyr_scene_trace_world_mark_stale(vyrScene *scene);
bool vyr_scene_trace_world_stale(vyrScene *scene);
// The published record while it is fresh, else one built from the scene as
// it is now (not published); null without a scene. The caller holds the
// scene lock.
std::shared_ptr<const vyrTrace_world> vyr_scene_trace_world_fresh(vyrScene *scene);

// From now until a record is next published or withdrawn (a sampler's next
// world, the scene cleared or gone), rays of the calling thread that trace
// `scene` see `world`: the queries on a pick's hit meet the world the pick
// traced. Null forgets it.
void vyr_scene_trace_world_keep(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world);

// While it lives, rays of the constructing thread that trace `scene` see
// `world` instead of the published record (a pick that cannot wait for the
// sampler's next world). Null leaves them on the published one. Scopes nest.
class vyrTrace_world_scope {
public:
    vyrTrace_world_scope(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world);
    ~vyrTrace_world_scope();
    vyrTrace_world_scope(const vyrTrace_world_scope &) = delete;
    vyrTrace_world_scope &operator=(const vyrTrace_world_scope &) = delete;

private:
    const vyrScene *m_previousScene;
    std::shared_ptr<const vyrTrace_world> m_previous;
};

/*
 * Holds the scene in the form the tracer reads and keeps the derived tables in step with the
 * descriptions they come from. A scene load runs from prepared meshes through the accel and the
 * environment to the materials and then the instances, whose step places them, fits ground and
 * backdrop to the new bounds and rebuilds the lights. Later changes enter this chain part way and
 * redo what depends on them. At a hit, the instance leads to the mesh, the triangle and the
 * material; a texture program runs on the interpolated geometry, and its outputs replace the
 * material's constants or bend the normal.
 */
#include "vyrrender/pt/geometry/ptworld.h"

#include "vyrrender/pt/shading/ptdiffuse.h"

#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/system/ptparallel.h"
#include "vyrrender/pt/system/ptthreadpriority.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <system_error>
#include <thread>

namespace vyr::pt {

World::World()
{
    // Even an empty list leaves one default material in the tables, so the fallback index that
    // resolveMaterialIndices() takes from their size exists from the start.
    setMaterials({});
    buildEnvironment(Environment(), nullptr);
    updateBackdrop();
    rebuildLights();
}

// Derived from the background, the dome settings, the environment map and the accel's bounds, so
// it has to run again after a change to one of these.
void World::updateBackdrop()
{
    m_backdrop.set(m_backgroundDesc, m_environmentDesc, m_accel.bounds());
    m_plainBackdrop = m_backdrop.uniform(*m_environment);
    Ray ahead;
    ahead.direction = Vec3(0.f, 0.f, -1.f);
    // One ray along -z stands for the whole backdrop. It is sampled whether or not the backdrop is
    // uniform, so the colour has a meaning only together with m_plainBackdrop.
    m_plainBackdropColour = m_backdrop.radiance(*m_environment, ahead, nullptr);
}

// Fills a new map before it replaces the old one: a world that shares the old map through
// setSceneAround() keeps it unchanged, and if set() throws, both members still name the old map.
void World::buildEnvironment(const Environment &environment, WorkerPool *pool)
{
    auto map = std::make_shared<EnvironmentMap>();
    map->set(environment, pool);
    // Taken before the move below, which leaves map null. The bare pointer and its owner have to
    // change together.
    m_environment = map.get();
    m_environmentMap = std::move(map);
}

namespace {

// The dome of an environment and the levels a backplate may take, without
// its pixels.
Environment domeOf(const Environment &environment)
{
    // Starts from a default Environment and copies field by field, so a new setting that the
    // backdrop reads has to be added here as well.
    Environment dome;
    dome.gain = environment.gain;
    dome.gamma = environment.gamma;
    dome.intensity = environment.intensity;
    dome.domeSize = environment.domeSize;
    dome.domeHeight = environment.domeHeight;
    dome.flattenGround = environment.flattenGround;
    return dome;
}

}  // namespace

void World::setScene(const SceneDesc &scene, WorkerPool *pool)
{
    // The empty function makes setPrepared() build one thing after another on the calling thread,
    // with the pool going to the environment.
    setScene(scene, pool, {});
}

void World::setScene(const SceneDesc &scene, WorkerPool *pool, const std::function<void()> &meanwhile)
{
    // Prepared in scene order, one entry for each source mesh, so that Instance::mesh keeps naming
    // the right one.
    auto meshes = std::make_shared<std::vector<MeshData>>();
    meshes->reserve(scene.meshes.size());
    for (const Mesh &mesh : scene.meshes)
        meshes->push_back(prepareMesh(mesh));
    setPrepared(std::move(meshes), scene, pool, meanwhile);
}

// Takes the prepared meshes and their built accel from source and does not read scene.meshes: the
// mesh indices of scene.instances have to refer to the meshes of source. The environment is still
// built from scene.
void World::setScene(const SceneDesc &scene, const World &source, WorkerPool *pool)
{
    setPrepared(source.m_meshes, scene, pool, {}, &source.m_accel);
}

// Shares the environment map too, so scene.environment supplies just the settings that domeOf()
// keeps, while the map stays that of source. With neither meshes nor map to build, no pool is
// needed.
void World::setSceneAround(const SceneDesc &scene, const World &source)
{
    setPrepared(source.m_meshes, scene, nullptr, {}, &source.m_accel, &source.m_environmentMap);
}

// Hands one mesh to the accel. setPrepared() calls this from several threads at once, each with a
// different i.
void World::buildMesh(size_t i)
{
    const MeshData &m = (*m_meshes)[i];
    // An empty mesh has no vertices[0] to point at, so its slot stays as resetMeshes() left it.
    // The position is the first member of Vertex, and the 32 bytes of stride lead from one
    // position to the next.
    if (!m.vertices.empty())
        m_accel.setMesh(i, &m.vertices[0].p.x, sizeof(Vertex), m.vertices.size(), m.indices.data(),
                        m.triangleCount());
}

void World::buildMeshes()
{
    for (size_t i = 0; i < m_meshes->size(); ++i)
        buildMesh(i);
}

// There are three ways through. With built, the meshes of another world are shared, and with map
// its environment as well. Without built, an empty meanwhile builds everything in turn, while a
// given one runs on this thread as a second thread builds meshes. They meet again in the steps at
// the end, which derive the rest from scene. A map given without built is not read.
void World::setPrepared(Meshes meshes, const SceneDesc &scene, WorkerPool *pool,
                        const std::function<void()> &meanwhile, const Accel *built, const Map *map)
{
    m_meshes = std::move(meshes);
    if (built) {
        m_accel.shareMeshes(*built);
        if (meanwhile)
            meanwhile();
        if (map) {
            m_environmentMap = *map;
            m_environment = m_environmentMap.get();
        } else {
            buildEnvironment(scene.environment, pool);
        }
    } else if (!meanwhile) {
        m_accel.resetMeshes(m_meshes->size());
        buildMeshes();
        buildEnvironment(scene.environment, pool);
    } else {
        m_accel.resetMeshes(m_meshes->size());
        // Embree builds a mesh of a few thousand triangles on about one core:
        // a thread of its own starts on the meshes while the environment
        // takes the others, and whoever is free after it takes the meshes
        // left. Biggest first, so that no long build is left to the end.
        // The environment is the longer chain (an open's first frame waits
        // for it, and its workers run at the waiting thread's level): the
        // thread of the meshes runs below it and takes what CPU it leaves.
        std::vector<size_t> order(m_meshes->size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Stable, so meshes with equal counts keep their scene order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return (*m_meshes)[a].triangleCount() > (*m_meshes)[b].triangleCount();
        });
        // Shared by the builder thread and the pool's workers. Each increment hands out one place
        // in order, so no mesh is built twice, and a value past the end just ends that worker's
        // loop.
        std::atomic<size_t> next{0};
        auto buildLeft = [&] {
            for (size_t k = next++; k < order.size(); k = next++)
                buildMesh(order[k]);
        };
        std::thread builder;
        // Failing to start a thread is no error here: builder then stays unjoinable, and
        // buildLeft() after the environment builds all the meshes.
        try {
            builder = std::thread([&] {
                runBelowMainThread();
                buildLeft();
            });
        } catch (const std::system_error &) {
        }
        // Joined at the end of the block, also when the environment throws.
        const struct Joined {
            std::thread &thread;
            // Declared last and so destroyed first: the thread uses order, next and buildLeft by
            // reference and must end before they do. A std::thread destroyed while still joinable
            // would also end the program.
            ~Joined()
            {
                if (thread.joinable())
                    thread.join();
            }
        } joined{builder};
        // At this point m_meshes is already the new scene's while materials, instances and lights
        // are still the former ones, so the callback must not count on a consistent world.
        meanwhile();
        buildEnvironment(scene.environment, pool);
        // Takes the meshes that the builder has not reached. The builder may still be busy with
        // its last one; the join at the end of the block waits for it before setInstances() places
        // anything.
        if (pool)
            pool->forEach(pool->threads(), [&](int) { buildLeft(); });
        else
            buildLeft();
    }
    m_sourceLights = scene.lights;
    // Not setMaterials(), which would resolve the former scene's instances against the new
    // materials and build lights that setInstances() builds again.
    storeMaterials(scene.materials);
    m_backgroundDesc = scene.background;
    m_environmentDesc = domeOf(scene.environment);
    m_groundDesc = scene.ground;
    // Last, because it reads what was stored above: materials for the indices, the ground, the
    // background and dome for the backdrop, and the lights.
    setInstances(scene.instances);
}

void World::setInstances(const std::vector<Instance> &instances)
{
    m_sourceInstances = instances;
    prepareInstances();
    std::vector<AccelInstance> placed;
    placed.reserve(m_instances.size());
    for (const InstanceData &inst : m_instances)
        // An invalid instance gets a mesh index the accel skips, so the
        // instance index and the geometry id stay equal.
        placed.push_back({inst.valid ? inst.mesh : 0xFFFFFFFFu, inst.transform});
    // From here on bounds() covers the new placement. The ground, the backdrop and the lights are
    // fitted to it, so none of them can move above this call.
    m_accel.setInstances(placed);
    m_ground.set(m_groundDesc, m_accel.bounds());
    updateBackdrop();
    rebuildLights();
}

// Instances need no new preparation: the index each one asked for is kept in m_sourceInstances, so
// one that fell back to the default under a short list finds its material again under a longer
// one.
void World::setMaterials(const std::vector<Material> &materials)
{
    storeMaterials(materials);
    resolveMaterialIndices();
    rebuildLights();
}

namespace {

// The record of a program that the batched lanes run as
// TextureProgram::runWithSlopes() does: placements on the mesh's
// coordinates, plain opaque colour images read by them and luminances, the
// colour and the bump (its height's slopes in that one run) alone driven;
// null for any other.
std::shared_ptr<const diffuse::TexelProgram> lanesRecord(const TextureProgram &p, const TexturePlan &plan)
{
    using L = diffuse::TexelProgram;
    const bool bump = p.drives(TexInput::Bump);
    // The lanes run the main code once, so a bump is taken only where that code holds its height
    // and has slope rules.
    if (p.code.size() > size_t(L::kMaxOps) || !p.layers.empty() || p.drives(TexInput::Normal) ||
        p.bumpToRoughness || plan.beyondColour || plan.view || plan.color || plan.screen || plan.position ||
        (bump && !(plan.inMain && plan.slopes != 0)))
        return nullptr;
    auto out = std::make_shared<L>();
    // Which registers hold the result of a placement at this point of the program; an image has to
    // read its coordinates straight from one.
    std::array<bool, TextureProgram::kRegisters> placed{};
    for (const TexInstr &in : p.code) {
        L::Op &op = out->op[out->ops++];
        op.dst = in.dst;
        op.a = in.a;
        // The index goes into the record's own tables and is narrowed to a byte, so it is checked
        // before either happens.
        if (in.data >= L::kMaxTables)
            return nullptr;
        op.data = uint8_t(in.data);
        // A write replaces what the register held, and only a placement marks it again. Place2D
        // into register 1, then Luminance into register 1, then Image from register 1 is refused.
        placed[in.dst] = false;
        if (in.op == TexOp::Place2D) {
            const Placement2D &pl = p.placements[in.data];
            if (pl.projection != Projection::Uv)
                return nullptr;
            op.kind = L::kPlace;
            L::Place &q = out->place[in.data];
            std::copy(pl.affine.begin(), pl.affine.end(), q.affine);
            q.footprintScale = pl.footprintScale;
            q.corner = pl.uvCorner;
            q.repeatU = pl.repeatU;
            q.repeatV = pl.repeatV;
            q.clipU = pl.clipU;
            q.clipV = pl.clipV;
            q.twoSided = pl.twoSided;
            q.unfolded = pl.unfolded;
            placed[in.dst] = true;
        } else if (in.op == TexOp::Image) {
            const ImageSlot &slot = p.images[in.data];
            const Texture *t = slot.texture.get();
            // The size limit keeps an offset into rgb within a signed 32-bit integer: a square
            // image of 26754 pixels a side passes, one of 26755 does not. The base image takes a
            // level of its own, hence mips.size() + 1.
            if (!placed[in.a] || !((plan.plainImages >> in.data) & 1u) || !t || !t->valid() || t->hasAlpha() ||
                (slot.raw && t->srgb) || t->mips.size() + 1 > size_t(L::kMaxLevels) ||
                size_t(t->width) * size_t(t->height) * 3 >= (size_t(1) << 31))
                return nullptr;
            op.kind = L::kImage;
            L::Image &im = out->image[in.data];
            // Bare pointers into the texture: the record does not keep it alive. The material that
            // owns the program has to stay in m_sourceMaterials for as long as the record is in
            // use.
            im.rgb[0] = t->rgb.data();
            im.width[0] = t->width;
            im.height[0] = t->height;
            for (size_t k = 0; k < t->mips.size(); ++k) {
                const Texture::Level &m = t->mips[k];
                // A level with less data than its size claims would be read past its end, so one
                // such level sends the whole program back to the general path.
                if (m.width <= 0 || m.height <= 0 || m.rgb.size() != size_t(m.width) * size_t(m.height) * 3)
                    return nullptr;
                im.rgb[k + 1] = m.rgb.data();
                im.width[k + 1] = m.width;
                im.height[k + 1] = m.height;
            }
            // Counts the levels after the base, so it is also the index of the last filled entry
            // of rgb.
            im.mips = int(t->mips.size());
            im.largest = float(std::max(t->width, t->height));
            for (int c = 0; c < 3; ++c)
                im.defaultColor[c] = slot.defaultColor[c];
        } else if (in.op == TexOp::Luminance) {
            op.kind = L::kLuminance;
        } else {
            return nullptr;
        }
    }
    // colour names a register only where colours is true, and bump only where bumps is.
    out->colours = p.drives(TexInput::BaseColor);
    out->colour = p.output[size_t(TexInput::BaseColor)];
    out->bumps = bump;
    out->bump = p.bumpCentre;
    out->bumpScale = p.bumpScale;
    return out;
}

}  // namespace

// Fills the per-material tables in one loop, so that one index serves them all. Instances and
// lights are stale afterwards: the caller has to go on to resolveMaterialIndices() and
// rebuildLights(), as setMaterials() does itself and setPrepared() does through setInstances().
void World::storeMaterials(const std::vector<Material> &materials)
{
    m_sourceMaterials = materials;
    // The fallback for instances that name no known material. With three materials given, 0 to 2
    // are theirs and 3 is this one.
    m_sourceMaterials.emplace_back();
    m_materials.clear();
    m_textured.clear();
    m_seenBy.clear();
    m_inputs.clear();
    m_texturePlans.clear();
    m_coatPlans.clear();
    m_lanesPrograms.clear();
    m_plainKind.clear();
    m_lightMaterials.clear();
    for (Material &mat : m_sourceMaterials) {
        // A program that reads what it never wrote renders without it.
        if (mat.textures && (mat.textures->empty() || !mat.textures->valid()))
            mat.textures.reset();
        if (mat.coatBump && (mat.coatBump->empty() || !mat.coatBump->valid()))
            mat.coatBump.reset();
        // Prepared after the resets above, so a material whose program was dropped counts as
        // untextured in the tables below. The reference holds until the next emplace_back().
        const ShadingParams &p = m_materials.emplace_back(prepareMaterial(mat));
        m_inputs.push_back(constantInputs(mat));
        m_texturePlans.push_back(mat.textures ? mat.textures->plan() : TexturePlan());
        m_coatPlans.push_back(mat.coatBump ? mat.coatBump->plan() : TexturePlan());
        std::shared_ptr<const diffuse::TexelProgram> lanes;
        // Materials that share a program share its record. m_lanesPrograms has entries for earlier
        // materials only, and a program without a record is tried again for each material that
        // uses it.
        for (size_t i = 0; mat.textures && !lanes && i < m_lanesPrograms.size(); ++i)
            if (m_sourceMaterials[i].textures == mat.textures)
                lanes = m_lanesPrograms[i];
        if (mat.textures && !lanes)
            lanes = lanesRecord(*mat.textures, m_texturePlans.back());
        m_lanesPrograms.push_back(std::move(lanes));
        const bool textured = mat.textures != nullptr || mat.coatBump != nullptr;
        m_textured.push_back(textured ? 1 : 0);
        // A texture on the colour and the normal alone keeps a diffuse
        // surface plain: the lanes take its texel and bent normal.
        bool lanesTake = true;
        for (int i = 0; mat.textures && i < kTexInputs; ++i) {
            const TexInput input = TexInput(i);
            lanesTake &= !mat.textures->drives(input) || input == TexInput::BaseColor || input == TexInput::Bump ||
                         input == TexInput::Normal;
        }
        // The bit number is the value of the RayKind. A material hidden from reflections alone
        // lacks the Bounce bit and has the other two.
        m_seenBy.push_back(uint8_t((mat.cameraVisible ? 1u << unsigned(RayKind::Camera) : 0u) |
                                   (mat.reflectionVisible ? 1u << unsigned(RayKind::Bounce) : 0u) |
                                   (mat.shadowVisible ? 1u << unsigned(RayKind::Shadow) : 0u)));
        // A coat's bump alone is no program the lanes run; nor do they
        // choose a dispersive material's band.
        const bool plain = (!textured || (mat.textures && lanesTake && diffuseOnly(p))) && p.opacity >= 1.f &&
                           !p.emissive && !(p.abbe > 0) && mat.cameraVisible && mat.reflectionVisible &&
                           mat.shadowVisible;
        // The first match decides, so the order is a precedence. A textured material needs no
        // further test, as plain already asked for diffuseOnly(p).
        m_plainKind.push_back(!plain             ? kNotPlain
                              : textured         ? kPlainDiffuse
                              : diffuseOnly(p)   ? kPlainDiffuse
                              : conductorOnly(p) ? kPlainConductor
                              : glassOnly(p)     ? kPlainGlass
                              : layeredOnly(p)   ? kPlainLayered
                                                 : kNotPlain);
        // A copy for the light sampler alone. Where a texture drives emission or opacity, the
        // constant does not tell what a point of the surface gives off, so it is no sampled light;
        // m_materials keeps its flag for hits.
        ShadingParams &lit = m_lightMaterials.emplace_back(p);
        if (mat.textures && (mat.textures->drives(TexInput::Emission) || mat.textures->drives(TexInput::Opacity)))
            lit.emissive = false;
    }
}

namespace {

// The two tangents of a triangle along u and v (object space), or a frame
// about n of unit length per texture unit where the coordinates span none.
// With the triangle's edges e1 = b - a and e2 = c - a.
[[gnu::always_inline]] inline void triangleTangents(const Vertex &a, const Vertex &b, const Vertex &c, const Vec3 &e1, const Vec3 &e2,
                      const Vec3 &n, Vec3 &dpdu, Vec3 &dpdv)
{
    // Solves e1 = dpdu du1 + dpdv dv1 and e2 = dpdu du2 + dpdv dv2. Edges (2, 0, 0) and (0, 4, 0)
    // with texture steps (1, 0) and (0, 1) have a det of 1 and give back the two edges as
    // tangents.
    const float du1 = b.uv.u - a.uv.u, dv1 = b.uv.v - a.uv.v, du2 = c.uv.u - a.uv.u, dv2 = c.uv.v - a.uv.v;
    const float det = du1 * dv2 - du2 * dv1;
    // A det that is not a number fails this comparison as well and ends at the frame below.
    if (std::fabs(det) > 1e-20f) {
        const float inv = 1.f / det;
        dpdu = (e1 * dv2 - e2 * dv1) * inv;
        dpdv = (e2 * du1 - e1 * du2) * inv;
        // Parallel tangents have a zero cross product and span no plane, so they are refused like
        // those that are not finite.
        if (isFinite(dpdu) && isFinite(dpdv) && dot(cross(dpdu, dpdv), cross(dpdu, dpdv)) > 0)
            return;
    }
    const Onb frame(n);
    dpdu = frame.t;
    dpdv = frame.b;
}

void triangleTangents(const Vertex &a, const Vertex &b, const Vertex &c, const Vec3 &n, Vec3 &dpdu, Vec3 &dpdv)
{
    triangleTangents(a, b, c, b.p - a.p, c.p - a.p, n, dpdu, dpdv);
}

// Keeps a program's NaN or infinity out of the material: the value that was there before stays.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The traced textures' rays, from the hit object's space into the world's.
class InstanceTracer final : public TexelTracer {
public:
    InstanceTracer(const Accel &accel, const InstanceData &instance) : m_accel(accel), m_instance(instance) {}
    // Gives the distance in lengths of direction, or -1 for no hit within reach or a ray that
    // cannot be formed. Under a scale of 2, a unit direction and a reach of 3 make tfar 6, and a
    // hit at 5 in the world comes back as 2.5.
    float distance(const Vec3 &origin, const Vec3 &direction, float reach) const override
    {
        Ray ray;
        float stretch = 0;
        if (!world(origin, direction, reach, ray, stretch))
            return -1.f;
        const Hit hit = m_accel.intersect(ray);
        return hit.valid() && hit.t <= ray.tfar ? hit.t / stretch : -1.f;
    }
    // A ray that cannot be formed counts as not blocked.
    bool blocked(const Vec3 &origin, const Vec3 &direction, float reach) const override
    {
        Ray ray;
        float stretch = 0;
        return world(origin, direction, reach, ray, stretch) && m_accel.occluded(ray);
    }

private:
    // The ray in the world, and how much longer its lengths are there.
    bool world(const Vec3 &origin, const Vec3 &direction, float reach, Ray &ray, float &stretch) const
    {
        const float *m = m_instance.transform.data();
        // The linear part alone: a direction does not take the translation.
        const Vec3 d(m[0] * direction.x + m[3] * direction.y + m[6] * direction.z,
                     m[1] * direction.x + m[4] * direction.y + m[7] * direction.z,
                     m[2] * direction.x + m[5] * direction.y + m[8] * direction.z);
        stretch = length(d);
        // Written as negations so that a NaN is refused too. A direction that the transform
        // flattens to zero would otherwise be divided by zero below.
        if (!(stretch > 0.f) || !std::isfinite(stretch) || !(reach > 0.f) || !std::isfinite(reach))
            return false;
        ray.origin = m_instance.point(origin);
        ray.direction = d * (1.f / stretch);
        ray.tfar = reach * stretch;
        return isFinite(ray.origin);
    }

    // References, so both have to outlive the tracer; evaluateTextures() makes one on its stack
    // for each call.
    const Accel &m_accel;
    const InstanceData &m_instance;
};

// One bad channel drops the whole colour, not that channel alone; w is not looked at.
vyrColor finiteOr(const Vec4 &v, const vyrColor &fallback)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? vyrColor(v.x, v.y, v.z) : fallback;
}

}  // namespace

// The direction in the world along which the surface is brushed. It is not of unit length, since
// the instance's scale is still in it.
Vec3 World::tangent(const Hit &hit) const
{
    const InstanceData &inst = m_instances[hit.instance];
    const MeshData &mesh = (*m_meshes)[inst.mesh];
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    const Vertex &v0 = mesh.vertices[tri[0]], &v1 = mesh.vertices[tri[1]], &v2 = mesh.vertices[tri[2]];
    const Material &mat = m_sourceMaterials[inst.material];
    if (mat.brushing == 1 || mat.brushing == 2) {
        const float b0 = 1.f - hit.u - hit.v;
        const Vec3 p = v0.p * b0 + v1.p * hit.u + v2.p * hit.v;
        const vyrVectorf q = mat.toMapping.transform_pos(vyrVectorf(p.x, p.y, p.z));
        // Both run about the z axis of the mapping's space: 1 points away from the axis, 2 circles
        // it. At q = (3, 4, 5) they give (3, 4, 0) and (-4, 3, 0).
        const vyrVectorf along = mat.brushing == 1 ? vyrVectorf(q.x, q.y, 0.f) : vyrVectorf(-q.y, q.x, 0.f);
        const vyrVectorf t = mat.fromMapping.transform_dir(along);
        const Vec3 d(t.x, t.y, t.z);
        // On the axis itself the mesh's u serves.
        if (dot(d, d) > 1e-20f && isFinite(d))
            return inst.direction(d);
    }
    Vec3 dpdu, dpdv;
    triangleTangents(v0, v1, v2, normalize(cross(v1.p - v0.p, v2.p - v0.p)), dpdu, dpdv);
    return inst.direction(dpdu);
}

Vec3 World::objectPoint(const Hit &hit) const
{
    const InstanceData &inst = m_instances[hit.instance];
    const MeshData &mesh = (*m_meshes)[inst.mesh];
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    // hit.u weighs the second vertex and hit.v the third, and the first takes the rest: u = 0.2
    // and v = 0.3 give weights 0.5, 0.2 and 0.3.
    const float b0 = 1.f - hit.u - hit.v;
    return mesh.vertices[tri[0]].p * b0 + mesh.vertices[tri[1]].p * hit.u + mesh.vertices[tri[2]].p * hit.v;
}

Vec3 World::objectNormal(const Hit &hit) const
{
    const InstanceData &inst = m_instances[hit.instance];
    const MeshData &mesh = (*m_meshes)[inst.mesh];
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    const Vertex &v0 = mesh.vertices[tri[0]], &v1 = mesh.vertices[tri[1]], &v2 = mesh.vertices[tri[2]];
    // As evaluateTextures() reads it: the mesh's own where it is finite.
    if (mesh.hasNormals) {
        const float b0 = 1.f - hit.u - hit.v;
        const Vec3 along = v0.n * b0 + v1.n * hit.u + v2.n * hit.v;
        const float l = length(along);
        // Opposed vertex normals can cancel to nothing, and a NaN length fails both comparisons;
        // the face normal then serves.
        if (l > 1e-30f && l <= kInfinity)
            return along * (1.f / l);
    }
    const Vec3 across = cross(v1.p - v0.p, v2.p - v0.p);
    const float area = length(across);
    // A triangle without area gives its cross product back as it is, so callers cannot count on
    // unit length.
    return area > 0 ? across * (1.f / area) : across;
}

// Works out the hit's geometry in object space and leaves running the program to the overload
// below. With no slope passed, a bump is applied there and the returned flag carries nothing.
void World::evaluateTextures(const Hit &hit, const TextureProgram &program, const TexturePlan &plan,
                             const Vec3 &direction, float footprint, const CameraModel *camera, RayKind ray,
                             TexturedHit &out) const
{
    // No copy of the record: its program is shared by every thread.
    const InstanceData &inst = m_instances[hit.instance];
    const MeshData &mesh = (*m_meshes)[inst.mesh];
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    const Vertex &v0 = mesh.vertices[tri[0]], &v1 = mesh.vertices[tri[1]], &v2 = mesh.vertices[tri[2]];
    const float b0 = 1.f - hit.u - hit.v;
    TexelGeometry g;
    g.u = v0.uv.u * b0 + v1.uv.u * hit.u + v2.uv.u * hit.v;
    g.v = v0.uv.v * b0 + v1.uv.v * hit.u + v2.uv.v * hit.v;
    g.p = v0.p * b0 + v1.p * hit.u + v2.p * hit.v;
    const Vec3 e1 = v1.p - v0.p, e2 = v2.p - v0.p;
    const Vec3 across = cross(e1, e2);
    const float area = length(across);
    g.face = area > 0 ? across * (1.f / area) : across;
    g.n = g.face;
    if (mesh.hasNormals) {
        // Of unit length where it has a finite one.
        const Vec3 along = v0.n * b0 + v1.n * hit.u + v2.n * hit.v;
        const float l = length(along);
        if (l > 1e-30f && l <= kInfinity)
            g.n = along * (1.f / l);
    }
    // What the program reads of it, as the lanes work out all of it.
    if (plan.back || plan.view)
        g.back = dot(direction, inst.normal(g.face)) > 0;
    // The texture units the triangle spans, twice its area in them: what
    // the tangents divide by and the footprint scales with.
    const float du1 = v1.uv.u - v0.uv.u, dv1 = v1.uv.v - v0.uv.v, du2 = v2.uv.u - v0.uv.u, dv2 = v2.uv.v - v0.uv.v;
    const float det = du1 * dv2 - du2 * dv1;
    // |det| is twice the area in texture space and area twice that on the surface, so the twos
    // cancel, and the root gives texture units per object unit: 4 over 1 gives 2.
    if (plan.uvPerUnit)
        g.uvPerUnit = area > 0 ? std::sqrt(std::fabs(det) / area) : 0.f;
    // Tells the overload whether dpdu and dpdv can be used; where it is false, a frame about the
    // face normal replaces them. A normal map alone does not need them and takes its tangents from
    // the mesh.
    g.spanned = program.drives(TexInput::Bump) && area > 0 && std::fabs(det) > 1e-20f;
    if (g.spanned) {
        const float inv = 1.f / det;
        g.dpdu = (e1 * dv2 - e2 * dv1) * inv;
        g.dpdv = (e2 * du1 - e1 * du2) * inv;
        g.spanned = isFinite(g.dpdu) && isFinite(g.dpdv);
    }
    evaluateTextures(hit, program, plan, direction, footprint, camera, ray, g, out, nullptr);
}

// Returns true only where slope was given and the bump is left to the caller: slope then holds the
// height's two slopes and out.normal the normal before the bump. On false, the normal in out is
// finished if out.bent is set.
bool World::evaluateTextures(const Hit &hit, const TextureProgram &program, const TexturePlan &plan,
                             const Vec3 &direction, float footprint, const CameraModel *camera, RayKind ray,
                             TexelGeometry &g, TexturedHit &out, float *slope) const
{
    const InstanceData &inst = m_instances[hit.instance];
    const MeshData &mesh = (*m_meshes)[inst.mesh];
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    TexelContext ctx;
    if (mesh.hasUvs) {
        ctx.u = g.u;
        ctx.v = g.v;
    }
    if (plan.color && !mesh.colors.empty()) {
        const float b0 = 1.f - hit.u - hit.v;
        const Vec4 &c0 = mesh.colors[tri[0]], &c1 = mesh.colors[tri[1]], &c2 = mesh.colors[tri[2]];
        ctx.color = Vec4(c0.x * b0 + c1.x * hit.u + c2.x * hit.v, c0.y * b0 + c1.y * hit.u + c2.y * hit.v,
                         c0.z * b0 + c1.z * hit.u + c2.z * hit.v, c0.w * b0 + c1.w * hit.u + c2.w * hit.v);
    }
    const bool bump = program.drives(TexInput::Bump), normalMap = program.drives(TexInput::Normal);
    // The bump's height and its slopes from one run where its operations
    // have slope rules: of the main code where it holds the height.
    const bool slopes = bump && plan.slopes != 0;
    // Finite differences step the position.
    if (plan.position || (bump && !slopes))
        ctx.p = g.p;
    const Vec3 &n = g.n;
    ctx.n = n;
    // Without a camera, as in opacityAt() and labelLayer(), the view, the eye and the screen
    // position keep their defaults.
    const Vec3 *viewAxes = camera ? camera->axes() : nullptr;
    const bool view = viewAxes && plan.view;
    if (plan.back || view)
        ctx.back = g.back;
    if (view) {
        // Turned towards the viewer on the back side, so that a program sees the same facing there
        // as on the front.
        const Vec3 ns = normalize(inst.normal(ctx.back ? -n : n));
        ctx.view = Vec3(dot(ns, viewAxes[0]), dot(ns, viewAxes[1]), dot(ns, viewAxes[2]));
        // The gradients that read the view read its direction too.
        ctx.eye = Vec3(dot(direction, viewAxes[0]), dot(direction, viewAxes[1]), dot(direction, viewAxes[2]));
    }
    if (plan.screen && camera)
        camera->imagePosition(inst.point(ctx.p), ctx.screenX, ctx.screenY);
    ctx.footprint = footprint;
    ctx.object = hit.instance;
    ctx.part = inst.mesh;
    ctx.material = inst.material;
    const InstanceTracer tracer(m_accel, inst);
    ctx.tracer = &tracer;
    ctx.ray = ray;
    ctx.plainImages = plan.plainImages;
    if (mesh.hasUvs && plan.uvPerUnit)
        ctx.uvPerUnit = g.uvPerUnit;
    // The triangle's own frame where its coordinates span none.
    Vec3 &dpdu = g.dpdu, &dpdv = g.dpdv;
    if (bump && !g.spanned) {
        const Onb frame(g.face);
        dpdu = frame.t;
        dpdv = frame.b;
    }
    alignas(16) Vec4 regs[TextureProgram::kRegisters];
    alignas(16) Vec4 du[TextureProgram::kRegisters], dv[TextureProgram::kRegisters];
    // Where the main code holds the height, one run gives values and slopes together. Otherwise
    // the bump waits for a run of its own further down.
    if (slopes && plan.inMain)
        program.runWithSlopes(false, ctx, dpdu, dpdv, plan.slopes, regs, du, dv);
    else
        program.run(ctx, regs);
    // Read as well as written: an input that the program does not drive, or drives to a value that
    // is not finite, keeps what the caller put there.
    MaterialInputs &in = out.inputs;
    out.bent = false;
    out.layer = 0;
    // The first layer at 0.5 or more wins, counted from 1, with 0 for none: registers of 0.2, 0.7
    // and 0.9 give 2.
    for (size_t i = 0; i < program.layers.size(); ++i) {
        const uint8_t r = program.layers[i];
        if (r != TextureProgram::kConstant && regs[r].x >= 0.5f) {
            out.layer = int(i) + 1;
            break;
        }
    }
    auto read = [&](TexInput input) -> const Vec4 * {
        const uint8_t r = program.output[size_t(input)];
        return r == TextureProgram::kConstant ? nullptr : &regs[r];
    };
    if (const Vec4 *r = read(TexInput::BaseColor))
        in.baseColor = finiteOr(*r, in.baseColor);
    // Most programs drive the colour alone (and the normal).
    if (plan.beyondColour) {
        if (const Vec4 *r = read(TexInput::SpecularColor))
            in.specularColor = finiteOr(*r, in.specularColor);
        if (const Vec4 *r = read(TexInput::Emission))
            in.emission = finiteOr(*r, in.emission);
        // The inputs that are single numbers take the register's x. No range is enforced here.
        if (const Vec4 *r = read(TexInput::SpecularWeight))
            in.specularWeight = finiteOr(r->x, in.specularWeight);
        if (const Vec4 *r = read(TexInput::Roughness))
            in.roughness = finiteOr(r->x, in.roughness);
        if (const Vec4 *r = read(TexInput::Metallic))
            in.metallic = finiteOr(r->x, in.metallic);
        if (const Vec4 *r = read(TexInput::Transmission))
            in.transmission = finiteOr(r->x, in.transmission);
        if (const Vec4 *r = read(TexInput::Opacity))
            in.opacity = finiteOr(r->x, in.opacity);
    }

    if (bump || normalMap) {
        // The normal map comes first and the bump then tilts its result, so the two add up when a
        // program drives both.
        Vec3 bent = n;
        if (normalMap) {
            const Vec4 &c = regs[program.output[size_t(TexInput::Normal)]];
            // Maps 0..1 to -1..1, with normalScale on x and y alone. A texel of (0.75, 0.5, 1) at
            // a scale of 2 gives (1, 0, 1), a lean of 45 degrees along t.
            const Vec3 local((2.f * c.x - 1.f) * program.normalScale, (2.f * c.y - 1.f) * program.normalScale,
                             2.f * c.z - 1.f);
            Vec3 t(0.f);
            float sign = 1.f;
            if (!mesh.tangents.empty()) {
                const float b0 = 1.f - hit.u - hit.v;
                const Tangent &t0 = mesh.tangents[tri[0]], &t1 = mesh.tangents[tri[1]], &t2 = mesh.tangents[tri[2]];
                t = t0.t * b0 + t1.t * hit.u + t2.t * hit.v;
                // Taken from one vertex, not interpolated: a mix of 1 and -1 could come out as
                // zero and lose the bitangent.
                sign = t0.sign;
            }
            t = t - n * dot(n, t);
            // True for a mesh without tangents, where t is still zero, and where the vertices'
            // tangents cancel or lie along n. The triangle's own u direction replaces them.
            if (!(dot(t, t) > 1e-12f) || !isFinite(t)) {
                Vec3 tu, tv;
                triangleTangents(mesh.vertices[tri[0]], mesh.vertices[tri[1]], mesh.vertices[tri[2]], n, tu, tv);
                t = tu - n * dot(n, tu);
            }
            t = normalize(t);
            const Vec3 b = cross(n, t) * sign;
            const Vec3 m = normalize(t * local.x + b * local.y + n * local.z);
            // Where the result is zero or not finite, the normal stays n.
            if (isFinite(m) && dot(m, m) > 0.5f && isFinite(local))
                bent = m;
        }
        if (bump) {
            const float s = program.bumpScale;
            float dhdu, dhdv;
            if (slopes) {
                uint8_t r = program.bumpCentre;
                if (!plan.inMain) {
                    // The inputs were read from regs above, so this second run is free to reuse
                    // the registers. It has to stay behind those reads.
                    program.runWithSlopes(true, ctx, dpdu, dpdv, plan.slopes, regs, du, dv);
                    r = program.output[size_t(TexInput::Bump)];
                }
                dhdu = du[r].x * s;
                dhdv = dv[r].x * s;
            } else {
                // Finite differences of the height along the triangle's
                // tangents, a small step in texture space and the same on
                // the surface: any placement reads the two alike. A step of
                // about a thousandth of an object unit.
                const float lu = length(dpdu), lv = length(dpdv);
                // The step in texture units that moves about 0.001 on the surface: a dpdu of
                // length 4 gives 0.00025.
                const float hu = lu > 0 ? 1e-3f / lu : 1e-3f, hv = lv > 0 ? 1e-3f / lv : 1e-3f;
                // The height at the hit comes from the main run where a register already holds it,
                // which saves one of three evaluations.
                const float h0 = program.bumpCentre != TextureProgram::kConstant ? regs[program.bumpCentre].x
                                                                                   : program.height(ctx, regs);
                TexelContext at = ctx;
                at.u = ctx.u + hu;
                at.p = ctx.p + dpdu * hu;
                const float h1 = program.height(at, regs);
                // Back to the hit's own u before v is stepped, so that the second difference holds
                // no part of the first.
                at.u = ctx.u;
                at.v = ctx.v + hv;
                at.p = ctx.p + dpdv * hv;
                const float h2 = program.height(at, regs);
                dhdu = (h1 - h0) / hu * s;
                dhdv = (h2 - h0) / hv * s;
            }
            // A bump that goes to roughness is not handed over, as it changes the inputs and not
            // the normal. Slopes that are not finite fail here and in the next test, which leaves
            // the normal as it was before the bump.
            if (slope && !program.bumpToRoughness && std::isfinite(dhdu) && std::isfinite(dhdv)) {
                // The caller's lanes bend it.
                slope[0] = dhdu;
                slope[1] = dhdv;
                out.normal = bent;
                out.bent = true;
                return true;
            }
            if (std::isfinite(dhdu) && std::isfinite(dhdv)) {
                // The tangents of the smooth surface, not of the flat
                // triangle: no height change keeps the interpolated normal.
                const Vec3 pu = dpdu + bent * (dhdu - dot(bent, dpdu)), pv = dpdv + bent * (dhdv - dot(bent, dpdv));
                // Turned to the side of the normal it bends, and of unit
                // length where it has one.
                const Vec3 c = cross(pu, pv);
                // With bent = (0, 0, 1), unit tangents along x and y, dhdu = 0.5 and dhdv = 0, c
                // is (-0.5, 0, 1): the normal leans away from the rise.
                const float l = length(c);
                const Vec3 m = c * ((dot(c, bent) < 0 ? -1.f : 1.f) / l);
                if (l > 1e-30f && l <= kInfinity) {
                    if (program.bumpToRoughness) {
                        // The tangent of the tilt, as a slope spread over
                        // the microfacets.
                        const float c = std::clamp(dot(m, bent), 1e-3f, 1.f);
                        // Cosine 0.8 and bumpRoughness 0.4 give 0.4 * 0.6 / 0.8 = 0.3; with a
                        // roughness of 0.4 the root of the squares' sum is 0.5. The lower clamp on
                        // the cosine keeps the division finite.
                        const float slope = program.bumpRoughness * std::sqrt(std::max(0.f, 1.f - c * c)) / c;
                        const float r = in.roughness;
                        in.roughness = std::min(1.f, std::sqrt(r * r + slope * slope));
                    } else {
                        bent = m;
                    }
                }
            }
        }
        // In object space, and set even where neither map nor bump could be applied; it is then
        // plain n.
        out.normal = bent;
        out.bent = true;
    }
    return false;
}


// Gives 0 where no layer covers the hit, else the layer's place counted from 1. Materials without
// layers return before the program is run.
int World::labelLayer(const Hit &hit, const Vec3 &direction) const
{
    const Material &mat = m_sourceMaterials[m_instances[hit.instance].material];
    if (!mat.textures || mat.textures->layers.empty())
        return 0;
    TexturedHit t;
    evaluateTextures(hit, direction, 0.f, nullptr, RayKind::Camera, t);
    return t.layer;
}

// Gives the material at the hit with its textures applied, and replaces sp.ns where they bend the
// normal; the rest of sp is left alone.
ShadingParams World::texturedMaterial(const Hit &hit, const Vec3 &direction, float footprint, const CameraModel *camera,
                                      RayKind ray, SurfacePoint &sp) const
{
    const InstanceData &inst = m_instances[hit.instance];
    const Material &mat = m_sourceMaterials[inst.material];
    TexturedHit t;
    if (mat.textures)
        evaluateTextures(hit, direction, footprint, camera, ray, t);
    else
        t.inputs = m_inputs[inst.material];
    if (t.bent) {
        // The normal came in object space. inst.normal() applies the inverse transpose, which
        // keeps it perpendicular to the surface under an uneven scale; a result that is zero or
        // not finite leaves sp.ns as it was.
        const Vec3 world = normalize(inst.normal(t.normal));
        if (isFinite(world) && dot(world, world) > 0.5f)
            sp.ns = world;
    }
    ShadingParams p = prepareMaterial(mat, t.inputs);
    if (mat.coatBump) {
        // A separate result, so that the coat's program moves coatNormal alone: its inputs are
        // dropped, and the base keeps its own normal.
        TexturedHit coat;
        evaluateTextures(hit, *mat.coatBump, m_coatPlans[inst.material], direction, footprint, camera, ray, coat);
        const Vec3 world = coat.bent ? normalize(inst.normal(coat.normal)) : Vec3(0.f);
        if (isFinite(world) && dot(world, world) > 0.5f) {
            p.coatTilted = true;
            p.coatNormal = world;
        }
    }
    return p;
}

// Runs the program only where it drives the opacity. There is no camera and the footprint is zero,
// and the result goes through prepareMaterial() just as in texturedMaterial().
float World::opacityAt(const Hit &hit, const Vec3 &direction) const
{
    const InstanceData &inst = m_instances[hit.instance];
    const float constant = m_materials[inst.material].opacity;
    const Material &mat = m_sourceMaterials[inst.material];
    if (!mat.textures || !mat.textures->drives(TexInput::Opacity))
        return constant;
    TexturedHit t;
    evaluateTextures(hit, direction, 0.f, nullptr, RayKind::Shadow, t);
    return prepareMaterial(mat, t.inputs).opacity;
}

void World::setLights(const std::vector<Light> &lights)
{
    m_sourceLights = lights;
    rebuildLights();
}

void World::setEnvironment(const Environment &environment)
{
    // Built on the calling thread, and first, as the backdrop and the lights below both read the
    // new map.
    buildEnvironment(environment, nullptr);
    m_environmentDesc = domeOf(environment);
    updateBackdrop();
    rebuildLights();
}

void World::setSurroundings(const Environment &environment, const Background &background, const ShadowGround &ground)
{
    // Stored without setBackground(), since setEnvironment() ends up in updateBackdrop() anyway
    // and one update serves both.
    m_backgroundDesc = background;
    setGround(ground);
    setEnvironment(environment);
}

void World::setBackground(const Background &background)
{
    m_backgroundDesc = background;
    updateBackdrop();
}

// Neither the backdrop nor the lights read the ground, so nothing else has to follow.
// setInstances() fits the ground again when the bounds change.
void World::setGround(const ShadowGround &ground)
{
    m_groundDesc = ground;
    m_ground.set(m_groundDesc, m_accel.bounds());
}

// Keeps an entry for invalid instances too, so that one index serves m_sourceInstances and
// m_instances alike.
void World::prepareInstances()
{
    m_instances.clear();
    m_instances.reserve(m_sourceInstances.size());
    for (const Instance &inst : m_sourceInstances)
        m_instances.push_back(prepareInstance(inst, *m_meshes));
    resolveMaterialIndices();
}

// Rebuilds what depends on which instance has which material. It has to follow each change to the
// instances or the material tables, or m_shading would hold old constants and pointers.
void World::resolveMaterialIndices()
{
    // The default material that storeMaterials() puts last. Without it the subtraction would wrap
    // round.
    const uint32_t fallback = uint32_t(m_materials.size() - 1);
    m_hasCutouts = false;
    m_texturedPlain = false;
    // One entry more than there are instances; the extra one stays 0.
    m_instancePlain.assign(m_instances.size() + 1, 0);
    for (size_t i = 0; i < m_instances.size(); ++i) {
        const uint32_t wanted = m_sourceInstances[i].material;
        m_instances[i].material = wanted < fallback ? wanted : fallback;
        const uint32_t mi = m_instances[i].material;
        const auto &program = m_sourceMaterials[mi].textures;
        const bool cutOpacity = program && program->drives(TexInput::Opacity);
        // A material hidden from shadows counts as well, because a shadow ray has to pass through
        // it just as through a cutout. Invalid instances are never hit and do not count.
        if (m_instances[i].valid &&
            (m_materials[mi].opacity < 1.f || cutOpacity || !m_sourceMaterials[mi].shadowVisible))
            m_hasCutouts = true;
        m_instancePlain[i] = m_plainKind[m_instances[i].material];
        m_texturedPlain |= m_instancePlain[i] != kNotPlain && m_textured[mi] != 0;
    }
    m_shading.assign(m_instances.size(), InstanceShading());
    for (size_t i = 0; i < m_instances.size(); ++i) {
        const InstanceData &inst = m_instances[i];
        InstanceShading &s = m_shading[i];
        // A pointer into m_instances, as those below point into the mesh arrays. They hold until
        // either is rebuilt, which is why prepareInstances() ends with a call to this method.
        s.transform = inst.transform.data();
        const ShadingParams &params = m_materials[inst.material];
        // What weight and shape mean depends on the kind: shape is alpha for conductors and
        // layered surfaces but ior for glass, so a reader has to look at the kind first.
        switch (m_plainKind[inst.material]) {
        case kPlainConductor:
            s.albedo = params.metal;
            s.weight = params.metalWeight;
            s.shape = params.alpha;
            break;
        case kPlainGlass:
            s.albedo = params.glassTint;
            s.weight = params.glass;
            s.shape = params.ior;
            break;
        case kPlainLayered:
            s.albedo = params.diffuse;
            s.weight = params.f0;
            s.shape = params.alpha;
            s.specular = params.dielectricSpec;
            break;
        default:
            s.albedo = params.diffuse;
            s.diffuseShare = diffuseShare(m_sourceMaterials[inst.material], m_inputs[inst.material]);
            break;
        }
        // An invalid instance can name a mesh that does not exist, so its mesh pointers keep their
        // defaults.
        if (inst.valid) {
            const MeshData &mesh = (*m_meshes)[inst.mesh];
            s.vertices = mesh.vertices.data();
            s.indices = mesh.indices.data();
            s.smoothNormals = mesh.hasNormals;
            s.hasUvs = mesh.hasUvs;
        }
    }
}

// Reads instances, materials, environment and bounds, so the setters that change one of them call
// it as their last step.
void World::rebuildLights()
{
    m_lightSampler.build(*m_meshes, m_instances, m_lightMaterials, m_sourceMaterials, m_sourceLights, *m_environment,
                         m_accel.bounds());
    std::vector<bool> lens(m_instances.size(), false);
    // Without emitters the flags stay false and m_lenses is built with no lens. m_instancePlain
    // has to be resolved before this.
    if (m_lightSampler.hasEmitters())
        for (size_t i = 0; i < m_instances.size(); ++i)
            lens[i] = m_instancePlain[i] == kPlainGlass;
    m_lenses.build(*m_meshes, m_instances, lens);
}

// Counts triangles as placed, not as stored: a mesh of 100 used by three valid instances gives
// 300.
size_t World::triangleCount() const
{
    size_t n = 0;
    for (const InstanceData &inst : m_instances)
        if (inst.valid)
            n += (*m_meshes)[inst.mesh].triangleCount();
    return n;
}

}  // namespace vyr::pt

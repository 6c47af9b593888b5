#include "vyrrender/pt/geometry/ptworld.h"

#include "vyrrender/pt/system/ptparallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace vyr::pt {

World::World()
{
    setMaterials({});
    m_environment.set(Environment());
    updateBackdrop();
    rebuildLights();
}

void World::updateBackdrop()
{
    m_backdrop.set(m_backgroundDesc, m_environmentDesc, m_accel.bounds());
    m_plainBackdrop = m_backdrop.uniform(m_environment);
    Ray ahead;
    ahead.direction = Vec3(0.f, 0.f, -1.f);
    m_plainBackdropColour = m_backdrop.radiance(m_environment, ahead, nullptr);
}

namespace {

// The dome of an environment and the levels a backplate may take, without
// its pixels.
Environment domeOf(const Environment &environment)
{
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
    setScene(scene, pool, {});
}

void World::setScene(const SceneDesc &scene, WorkerPool *pool, const std::function<void()> &meanwhile)
{
    auto meshes = std::make_shared<std::vector<MeshData>>();
    meshes->reserve(scene.meshes.size());
    for (const Mesh &mesh : scene.meshes)
        meshes->push_back(prepareMesh(mesh));
    setPrepared(std::move(meshes), scene, pool, meanwhile);
}

void World::setScene(const SceneDesc &scene, const World &source, WorkerPool *pool)
{
    setPrepared(source.m_meshes, scene, pool, {}, &source.m_accel);
}

void World::buildMesh(size_t i)
{
    const MeshData &m = (*m_meshes)[i];
    if (!m.vertices.empty())
        m_accel.setMesh(i, &m.vertices[0].p.x, sizeof(Vertex), m.vertices.size(), m.indices.data(),
                        m.triangleCount());
}

void World::buildMeshes()
{
    for (size_t i = 0; i < m_meshes->size(); ++i)
        buildMesh(i);
}

void World::setPrepared(Meshes meshes, const SceneDesc &scene, WorkerPool *pool,
                        const std::function<void()> &meanwhile, const Accel *built)
{
    m_meshes = std::move(meshes);
    if (built) {
        m_accel.shareMeshes(*built);
        if (meanwhile)
            meanwhile();
        m_environment.set(scene.environment, pool);
    } else if (!meanwhile) {
        m_accel.resetMeshes(m_meshes->size());
        buildMeshes();
        m_environment.set(scene.environment, pool);
    } else {
        m_accel.resetMeshes(m_meshes->size());
        // Embree builds a mesh of a few thousand triangles on about one core:
        // a thread of its own starts on the meshes while the environment
        // takes the others, and whoever is free after it takes the meshes
        // left. Biggest first, so that no long build is left to the end.
        std::vector<size_t> order(m_meshes->size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return (*m_meshes)[a].triangleCount() > (*m_meshes)[b].triangleCount();
        });
        std::atomic<size_t> next{0};
        auto buildLeft = [&] {
            for (size_t k = next++; k < order.size(); k = next++)
                buildMesh(order[k]);
        };
        std::thread builder;
        try {
            builder = std::thread(buildLeft);
        } catch (const std::system_error &) {
        }
        // Joined at the end of the block, also when the environment throws.
        const struct Joined {
            std::thread &thread;
            ~Joined()
            {
                if (thread.joinable())
                    thread.join();
            }
        } joined{builder};
        meanwhile();
        m_environment.set(scene.environment, pool);
        if (pool)
            pool->forEach(pool->threads(), [&](int) { buildLeft(); });
        else
            buildLeft();
    }
    m_sourceLights = scene.lights;
    storeMaterials(scene.materials);
    m_backgroundDesc = scene.background;
    m_environmentDesc = domeOf(scene.environment);
    m_groundDesc = scene.ground;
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
    m_accel.setInstances(placed);
    m_ground.set(m_groundDesc, m_accel.bounds());
    updateBackdrop();
    rebuildLights();
}

void World::setMaterials(const std::vector<Material> &materials)
{
    storeMaterials(materials);
    resolveMaterialIndices();
    rebuildLights();
}

void World::storeMaterials(const std::vector<Material> &materials)
{
    m_sourceMaterials = materials;
    m_sourceMaterials.emplace_back();
    m_materials.clear();
    m_textured.clear();
    m_plainKind.clear();
    for (const Material &mat : m_sourceMaterials) {
        const ShadingParams &p = m_materials.emplace_back(prepareMaterial(mat));
        const bool textured = mat.baseMap && mat.baseMap->valid();
        m_textured.push_back(textured ? 1 : 0);
        const bool plain = !textured && p.opacity >= 1.f && !p.emissive;
        m_plainKind.push_back(!plain             ? kNotPlain
                              : diffuseOnly(p)   ? kPlainDiffuse
                              : conductorOnly(p) ? kPlainConductor
                              : glassOnly(p)     ? kPlainGlass
                                                 : kNotPlain);
    }
}

ShadingParams World::texturedMaterial(uint32_t instance, const Uv &uv) const
{
    // No copy of the record: its texture handle is shared by every thread.
    const Material &mat = m_sourceMaterials[m_instances[instance].material];
    return prepareMaterial(mat, mat.baseMap->sample(uv.u, uv.v));
}

void World::setLights(const std::vector<Light> &lights)
{
    m_sourceLights = lights;
    rebuildLights();
}

void World::setEnvironment(const Environment &environment)
{
    m_environment.set(environment);
    m_environmentDesc = domeOf(environment);
    updateBackdrop();
    rebuildLights();
}

void World::setSurroundings(const Environment &environment, const Background &background, const ShadowGround &ground)
{
    m_backgroundDesc = background;
    setGround(ground);
    setEnvironment(environment);
}

void World::setBackground(const Background &background)
{
    m_backgroundDesc = background;
    updateBackdrop();
}

void World::setGround(const ShadowGround &ground)
{
    m_groundDesc = ground;
    m_ground.set(m_groundDesc, m_accel.bounds());
}

void World::prepareInstances()
{
    m_instances.clear();
    m_instances.reserve(m_sourceInstances.size());
    for (const Instance &inst : m_sourceInstances)
        m_instances.push_back(prepareInstance(inst, *m_meshes));
    resolveMaterialIndices();
}

void World::resolveMaterialIndices()
{
    const uint32_t fallback = uint32_t(m_materials.size() - 1);
    m_hasCutouts = false;
    m_instancePlain.assign(m_instances.size() + 1, 0);
    for (size_t i = 0; i < m_instances.size(); ++i) {
        const uint32_t wanted = m_sourceInstances[i].material;
        m_instances[i].material = wanted < fallback ? wanted : fallback;
        if (m_instances[i].valid && m_materials[m_instances[i].material].opacity < 1.f)
            m_hasCutouts = true;
        m_instancePlain[i] = m_plainKind[m_instances[i].material];
    }
    m_shading.assign(m_instances.size(), InstanceShading());
    for (size_t i = 0; i < m_instances.size(); ++i) {
        const InstanceData &inst = m_instances[i];
        InstanceShading &s = m_shading[i];
        s.transform = inst.transform.data();
        const ShadingParams &params = m_materials[inst.material];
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
        default: s.albedo = params.diffuse; break;
        }
        if (inst.valid) {
            const MeshData &mesh = (*m_meshes)[inst.mesh];
            s.vertices = mesh.vertices.data();
            s.indices = mesh.indices.data();
            s.smoothNormals = mesh.hasNormals;
        }
    }
}

void World::rebuildLights()
{
    m_lightSampler.build(*m_meshes, m_instances, m_materials, m_sourceLights, m_environment, m_accel.bounds());
}

size_t World::triangleCount() const
{
    size_t n = 0;
    for (const InstanceData &inst : m_instances)
        if (inst.valid)
            n += (*m_meshes)[inst.mesh].triangleCount();
    return n;
}

}  // namespace vyr::pt

// The scene as the path tracer sees it: prepared meshes and instances with
// their BVHs, shading parameters, light selection and the environment.
// Each setter redoes only what depends on what it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vyrrender/pt/geometry/ptaccel.h"
#include "vyrrender/pt/lighting/ptbackdrop.h"
#include "vyrrender/pt/shading/ptbsdf.h"
#include "vyrrender/pt/lighting/ptenvironment.h"
#include "vyrrender/pt/geometry/ptgeometry.h"
#include "vyrrender/pt/lighting/ptlenses.h"
#include "vyrrender/pt/lighting/ptlights.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

class CameraModel;
namespace diffuse {
struct TexelProgram;
}

class World {
public:
    World();

    // Everything but the camera; rebuilds every mesh BVH. A pool, where
    // given, builds the environment's tables on its workers.
    void setScene(const SceneDesc &scene, WorkerPool *pool = nullptr);
    // The same, calling `meanwhile` on this thread while the meshes' BVHs are
    // built on a thread of their own (which takes about one core), then
    // building the environment's tables; the meshes left after that are
    // built by this thread and the pool's workers too. What `meanwhile`
    // changes of `scene` (its environment) counts.
    void setScene(const SceneDesc &scene, WorkerPool *pool, const std::function<void()> &meanwhile);
    // The same with the meshes of `source` in place of scene.meshes: its
    // prepared meshes and their BVHs are shared, not built again.
    void setScene(const SceneDesc &scene, const World &source, WorkerPool *pool = nullptr);
    // The same, sharing the environment map of `source` as well (with its
    // tables): scene.environment must be the one `source` was made with,
    // and its pixels are not read.
    void setSceneAround(const SceneDesc &scene, const World &source);
    // Rebuilds the top level only; the meshes stay as they are.
    void setInstances(const std::vector<Instance> &instances);
    void setMaterials(const std::vector<Material> &materials);
    void setLights(const std::vector<Light> &lights);
    void setEnvironment(const Environment &environment);
    // The environment, the background and the ground in one, the rest kept.
    void setSurroundings(const Environment &environment, const Background &background, const ShadowGround &ground);
    void setBackground(const Background &background);
    // Placed under the current instances.
    void setGround(const ShadowGround &ground);

    const Accel &accel() const { return m_accel; }
    const EnvironmentMap &environment() const { return *m_environment; }
    const LightSampler &lights() const { return m_lightSampler; }
    // The plain glass objects (kPlainGlass) where the scene has lights a
    // bounce can meet; else empty.
    const LensSampler &lenses() const { return m_lenses; }
    // What a camera ray that meets no surface sees; `image` as
    // Backdrop::radiance takes it.
    Vec3 background(const Ray &ray, const float *image = nullptr) const
    {
        return m_plainBackdrop ? m_plainBackdropColour : m_backdrop.radiance(*m_environment, ray, image);
    }
    // The backdrop where it is one colour whichever way a ray goes; null
    // where it is not.
    const Vec3 *plainBackground() const { return m_plainBackdrop ? &m_plainBackdropColour : nullptr; }
    // Whether background() reads the ray's place in the frame.
    bool backgroundUsesImage() const { return !m_plainBackdrop && m_backdrop.usesImage(); }
    // Whether background() is environment().radiance(ray.direction).
    bool backgroundIsEnvironment() const { return !m_plainBackdrop && m_backdrop.showsEnvironment(); }
    const ShadowCatcher &ground() const { return m_ground; }
    const InstanceData &instance(uint32_t index) const { return m_instances[index]; }
    const MeshData &mesh(uint32_t index) const { return (*m_meshes)[index]; }
    const ShadingParams &material(uint32_t instance) const { return m_materials[m_instances[instance].material]; }
    // Whether any plain surface is textured (the batched lanes then look at
    // each hit's).
    bool hasTexturedPlain() const { return m_texturedPlain; }
    // Whether any material has a texture program.
    bool hasTextures() const
    {
        for (uint8_t t : m_textured)
            if (t)
                return true;
        return false;
    }
    // Whether a texture program drives any of the instance's inputs.
    bool textured(uint32_t instance) const { return m_textured[m_instances[instance].material] != 0; }
    // Surfaces that are opaque, emit nothing and scatter by one lobe alone
    // (diffuse, a glossy conductor's or smooth glass) or by diffuse under a
    // glossy dielectric layer (layeredOnly()); untextured, but for diffuse
    // surfaces whose textures drive the colour and normal alone.
    enum PlainKind : uint8_t {
        kNotPlain = 0,
        kPlainDiffuse = 1,
        kPlainConductor = 2,
        kPlainGlass = 3,
        kPlainLayered = 4
    };
    // That of a hit's instance, kNotPlain for a miss; without a branch.
    PlainKind plainKindOfHit(const Hit &hit) const
    {
        const size_t last = m_instancePlain.size() - 1;
        return PlainKind(m_instancePlain[hit.instance < last ? hit.instance : last]);
    }
    // plainKindOfHit()'s table by instance, its last entry that of a miss.
    const uint8_t *plainKinds() const { return m_instancePlain.data(); }
    uint32_t missPlainKind() const { return uint32_t(m_instancePlain.size() - 1); }
    // The hit instance's material with its texture program's values at the
    // hit (a ray along `direction` whose footprint there is `footprint`
    // wide); bump and normal maps bend sp's shading normal. `camera`, where
    // given, gives the view's axes (MatCap looks) and frame (the camera
    // projection).
    ShadingParams texturedMaterial(const Hit &hit, const Vec3 &direction, float footprint, const CameraModel *camera,
                                   RayKind ray, SurfacePoint &sp) const;
    // What a texture program gives at a hit: the inputs, and where a bump
    // or normal map bends it, the object-space shading normal.
    struct TexturedHit {
        MaterialInputs inputs;
        Vec3 normal;
        bool bent = false;
        // Of a label stack: the 1-based layer on top at the hit, 0 where
        // none covers.
        int layer = 0;
    };
    void evaluateTextures(const Hit &hit, const Vec3 &direction, float footprint, const CameraModel *camera, RayKind ray,
                          TexturedHit &out) const
    {
        const uint32_t material = m_instances[hit.instance].material;
        out.inputs = m_inputs[material];
        evaluateTextures(hit, *m_sourceMaterials[material].textures, m_texturePlans[material], direction, footprint,
                         camera, ray, out);
    }
    // The same of another program of the hit's material (its coat's bump),
    // over the constants the caller left in out.inputs.
    void evaluateTextures(const Hit &hit, const TextureProgram &program, const TexturePlan &plan,
                          const Vec3 &direction, float footprint, const CameraModel *camera, RayKind ray,
                          TexturedHit &out) const;
    // What the texture programs read of a hit's triangle: its texture
    // coordinates, object-space point, shading normal (unit: the mesh's,
    // else the winding's), the winding's unit normal, whether the ray meets
    // its back, its texture units per object unit, and the surface's
    // directions per unit of u and v where the coordinates span them.
    struct TexelGeometry {
        float u = 0, v = 0;
        Vec3 p, n, face, dpdu, dpdv;
        float uvPerUnit = 1;
        bool back = false, spanned = false;
    };
    // evaluateTextures() of the hit material's program from the hit's
    // geometry worked out beforehand (the batched lanes do it side by
    // side). With `slope`, a bump that tilts the normal is left to the
    // caller: its height's slopes along dpdu, dpdv go to slope[0..1],
    // out.normal is the normal it tilts and the call returns true.
    bool evaluateTextures(const Hit &hit, const Vec3 &direction, float footprint, const CameraModel *camera,
                          RayKind ray, TexelGeometry &geometry, TexturedHit &out, float *slope) const
    {
        const uint32_t material = m_instances[hit.instance].material;
        out.inputs = m_inputs[material];
        return evaluateTextures(hit, *m_sourceMaterials[material].textures, m_texturePlans[material], direction,
                                footprint, camera, ray, geometry, out, slope);
    }
    // The hit instance's texture program as the batched lanes run it, where
    // they can (materials of one program share it); null else. Its colour
    // falls back to constantColour() where not finite.
    const diffuse::TexelProgram *lanesProgram(uint32_t instance) const
    {
        return m_lanesPrograms[m_instances[instance].material].get();
    }
    const vyrColor &constantColour(uint32_t instance) const
    {
        return m_inputs[m_instances[instance].material].baseColor;
    }
    // The 1-based label layer of the hit material's stack that covers the
    // hit, the top one; 0 where none does or the material has no labels.
    int labelLayer(const Hit &hit, const Vec3 &direction) const;
    // Whether the instance's surface emits towards the side of its
    // winding's normal (front) or the other.
    bool emitsFrom(uint32_t instance, bool front) const
    {
        const Material &m = m_sourceMaterials[m_instances[instance].material];
        return front ? m.emitFront : m.emitBack;
    }
    // Whether rays of that kind (camera, after a bounce, shadow) meet the
    // instance's surface rather than pass through it.
    bool sees(uint32_t instance, RayKind ray) const
    {
        return (m_seenBy[m_instances[instance].material] >> unsigned(ray)) & 1u;
    }
    const Material &sourceMaterial(uint32_t instance) const
    {
        return m_sourceMaterials[m_instances[instance].material];
    }
    // The opacity of a hit's surface for a shadow ray, its texture's where
    // it has one.
    float opacityAt(const Hit &hit, const Vec3 &direction) const;
    // The direction of increasing u at the hit, in world space (a frame of
    // the triangle's where the mesh has no texture coordinates): what an
    // anisotropic surface's tangent follows.
    Vec3 tangent(const Hit &hit) const;
    // The hit's point in its mesh's own space: where a flaked material's
    // flakes lie.
    Vec3 objectPoint(const Hit &hit) const;
    // The shading normal there, as texture programs read it (not turned to
    // face the ray), unit where the triangle has an area.
    Vec3 objectNormal(const Hit &hit) const;
    SurfacePoint surface(const Hit &hit) const
    {
        const InstanceData &inst = m_instances[hit.instance];
        return surfacePoint((*m_meshes)[inst.mesh], inst, hit);
    }
    // surface() reads the triangle's indices, then its vertices: many paths
    // in flight fetch these ahead, one stage for all of them at a time.
    // Either may span two cache lines, and a read waits for both.
    void prefetchIndices(const Hit &hit) const
    {
        if (hit.valid())
            prefetchRecord(m_shading[hit.instance].indices + size_t(hit.prim) * 3, 3 * sizeof(uint32_t));
    }
    void prefetchVertices(const Hit &hit) const
    {
        if (!hit.valid())
            return;
        const InstanceShading &s = m_shading[hit.instance];
        const uint32_t *tri = s.indices + size_t(hit.prim) * 3;
        for (int i = 0; i < 3; ++i)
            prefetchRecord(s.vertices + tri[i], sizeof(Vertex));
    }
    // Both lines of a record that may span two (one fetch, where it does not).
    static void prefetchRecord(const void *record, size_t bytes)
    {
        __builtin_prefetch(record);
        __builtin_prefetch(static_cast<const char *>(record) + bytes - 1);
    }
    // What shading a hit on an instance reads of it, in one record.
    struct InstanceShading {
        const Vertex *vertices = nullptr;
        const uint32_t *indices = nullptr;
        const float *transform = nullptr;  // then the normal matrix
        // What the batched lanes read of a plain kind's lobe: the diffuse
        // albedo, or a conductor's reflectance at normal incidence, its
        // weight at grazing incidence and roughness, or glass's tint,
        // weight and index of refraction; a layered surface's diffuse
        // albedo, its glossy layer's normal-incidence reflectance and
        // roughness, and that layer's tint.
        Vec3 albedo;
        float weight = 0.f, shape = 0.f;
        Vec3 specular;
        // A textured diffuse surface's: its albedo is its colour times this.
        float diffuseShare = 0.f;
        bool smoothNormals = false;
        bool hasUvs = false;
    };
    const InstanceShading &shading(uint32_t instance) const { return m_shading[instance]; }
    // Whether any placed surface is partly cut away or casts no shadow, so
    // shadow rays must look through surfaces instead of stopping at the
    // first.
    bool hasCutouts() const { return m_hasCutouts; }
    // Triangles placed in the world, instances counted.
    size_t triangleCount() const;

private:
    using Meshes = std::shared_ptr<const std::vector<MeshData>>;
    using Map = std::shared_ptr<const EnvironmentMap>;
    // With `built`, its BVHs of the same meshes serve; with `map`, that
    // environment map.
    void setPrepared(Meshes meshes, const SceneDesc &scene, WorkerPool *pool,
                     const std::function<void()> &meanwhile = {}, const Accel *built = nullptr,
                     const Map *map = nullptr);
    void buildEnvironment(const Environment &environment, WorkerPool *pool);
    void buildMesh(size_t index);
    void buildMeshes();
    void prepareInstances();
    void resolveMaterialIndices();
    void rebuildLights();
    void storeMaterials(const std::vector<Material> &materials);
    bool evaluateTextures(const Hit &hit, const TextureProgram &program, const TexturePlan &plan,
                          const Vec3 &direction, float footprint, const CameraModel *camera, RayKind ray,
                          TexelGeometry &geometry, TexturedHit &out, float *slope) const;
    void updateBackdrop();

    Accel m_accel;
    // Never changed once made: worlds made from this one share them.
    Meshes m_meshes = std::make_shared<const std::vector<MeshData>>();
    std::vector<Instance> m_sourceInstances;
    std::vector<InstanceData> m_instances;
    // The given materials and, last, the default one that instances with a
    // missing material index use.
    std::vector<ShadingParams> m_materials;
    // Alongside m_materials: the given records, and whether each is textured
    // (kept apart so that untextured hits read one byte).
    std::vector<Material> m_sourceMaterials;
    std::vector<uint8_t> m_textured;
    // Per material, a bit per RayKind that meets it.
    std::vector<uint8_t> m_seenBy;
    std::vector<MaterialInputs> m_inputs;
    std::vector<TexturePlan> m_texturePlans;
    std::vector<TexturePlan> m_coatPlans;  // of each material's coat bump
    std::vector<std::shared_ptr<const diffuse::TexelProgram>> m_lanesPrograms;
    // m_materials as light sampling sees them: a surface whose emission or
    // opacity is textured is lit by the paths that meet it alone.
    std::vector<ShadingParams> m_lightMaterials;
    std::vector<uint8_t> m_plainKind;
    std::vector<InstanceShading> m_shading;
    // The plain kind of every instance, and a last kNotPlain for misses.
    std::vector<uint8_t> m_instancePlain{0};
    std::vector<Light> m_sourceLights;
    // Never changed once made: worlds rebuilt over the same surroundings
    // share it.
    Map m_environmentMap = std::make_shared<const EnvironmentMap>();
    const EnvironmentMap *m_environment = m_environmentMap.get();
    LightSampler m_lightSampler;
    LensSampler m_lenses;
    Backdrop m_backdrop;
    Background m_backgroundDesc;
    Environment m_environmentDesc;  // its dome and levels only; the map is in m_environment
    // A plain-colour environment looks the same every way: worked out once,
    // not per camera ray that misses.
    bool m_plainBackdrop = false;
    Vec3 m_plainBackdropColour;
    ShadowGround m_groundDesc;
    ShadowCatcher m_ground;
    bool m_hasCutouts = false;
    bool m_texturedPlain = false;
};

}  // namespace vyr::pt

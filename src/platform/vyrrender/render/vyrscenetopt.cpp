/*
 * Flattens the scene's group tree depth first, carrying the matrix product down, and emits one
 * tracer instance for an object that is shown and has triangles. Converter appends straight into
 * the output scene, so indices are vector sizes read just before a push, and maps let repeated
 * meshes and materials share one entry. A light shader adds a light beside its carrier's instance.
 * The full conversion resets the records, runs that walk, then fills in camera, environment,
 * background and ground. The environment image comes last because it writes into the environment
 * settings made just before it.
 */
#include "vyrrender/render/vyrscenetopt.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

using vyr::pt::SceneDesc;

constexpr int kMeshInterface = 2;
constexpr uint32_t kGroupHidden = 0x4000;
constexpr uint32_t kGroupDeleted = 0x800;

class Converter {
public:
    // `m_textures` may point at this object's own `m_ownTextures`, so a Converter must stay where
    // it was built: a copy would still point into the original.
    Converter(SceneDesc &out, vyrTrace_world *records, vyrTexture_cache *textures, float time)
        : m_out(out), m_records(records), m_textures(textures ? textures : &m_ownTextures), m_time(time)
    {
        // Must be the first push: materialIndex returns 0 for a null or unconvertible material and
        // relies on this entry being there.
        m_out.materials.push_back(vyr_rtrt_surface(nullptr));
    }

    void walk(const vyrGroup *group, const vyrMatrix &groupToWorld)
    {
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            // The null test guards the casts below; vyr_scene_remove_camera leaves such an item,
            // with its `ref` cleared, in the tree.
            if (!(item->own_flags & VYR_ITEM_OWN_VISIBLE) || !item->ref)
                continue;
            if (item->kind == VYR_ITEM_GROUP) {
                const vyrGroup *child = static_cast<const vyrGroup *>(item->ref);
                // Hidden and deleted groups (inactive model sets among them)
                // are not drawn.
                if (child->flags & (kGroupHidden | kGroupDeleted))
                    continue;
                // Points are row vectors, so the child's matrix stands on the left and applies
                // first, then the parent's.
                walk(child, vyr_group_in_parent(child) * groupToWorld);
            } else if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) {
                place(static_cast<vyrObject *>(item->ref), vyr_item_motion_frame(item, groupToWorld));
            }
        }
    }

private:
    void place(vyrObject *object, const vyrMatrix &groupToWorld)
    {
        if (object->flags & (VYR_OBJECT_HIDDEN | VYR_OBJECT_DELETED))
            return;
        // `source` lends the mesh and a fallback material; flags, placement and id stay those of
        // `object`. If A instances B and B instances C, C's mesh is drawn where A stands. The
        // depth limit ends a chain that loops back on itself.
        vyrObject *source = object;
        // An instance of an instance stands for the innermost geometry.
        for (int depth = 0; source && source->instance_source() && depth < 64; ++depth)
            source = source->instance_source();
        const int mesh = source ? meshOf(source) : -1;
        // Comes before the light test, so a light shader on an object without triangles gives no
        // light.
        if (mesh < 0)
            return;
        vyr::pt::Instance instance;
        instance.mesh = uint32_t(mesh);
        vyrMaterial *material = materialOf(object);
        // The placed object's own material wins over that of the geometry it instances.
        if (!material && source != object)
            material = materialOf(source);
        // Set before the light and power steps, which both read it for world positions and area.
        instance.objectToWorld = vyr_object_in_group(object) * groupToWorld;
        // The carrier shows as the scene has it; the light's shadow rays
        // pass through it.
        if (material && vyr_light_to_pt(material->shader, instance.objectToWorld, m_out.meshes[instance.mesh], m_out,
                                        m_textures, m_time))
            m_out.lights.back().carrier = uint32_t(m_out.instances.size());
        // The exclude list is asked about the placed object's id, so two instances of one mesh can
        // get different conversions of the same material.
        instance.material = materialIndex(material, vyr_material_spares(material, object->id));
        poweredLight(material, instance);
        // The light above took the instance count as its carrier, so nothing may be pushed in
        // between: with 5 instances present, the carrier is 5 and this becomes instances[5].
        m_out.instances.push_back(instance);
        if (m_records) {
            m_records->objects.push_back(object);
            // Pushed in step with the instances, null included, so one index serves both. It is
            // the scene's material, even where poweredLight gave the instance a copy.
            m_records->materials.push_back(material);
        }
    }

    // A mesh light given by its power glows as that power spread over this
    // object's surface: a material of its own.
    void poweredLight(const vyrMaterial *material, vyr::pt::Instance &instance)
    {
        if (!material || !vyr_shader_is(material->shader, "vyr_mesh_light") ||
            instance.material >= m_out.materials.size())
            return;
        // A copy, because other objects may share the converted entry. 200 W over an area of 2
        // with one lit face gives a radiance of 200 / (2 pi), about 31.8; over an area of 4, half
        // that.
        vyr::pt::Material own = m_out.materials[instance.material];
        // False when the shader's power and lumen values are at their defaults; the instance then
        // keeps the shared material.
        if (!vyr_mesh_light_power_to_pt(material->shader, worldArea(m_out.meshes[instance.mesh], instance.objectToWorld),
                                        own))
            return;
        instance.material = uint32_t(m_out.materials.size());
        m_out.materials.push_back(own);
    }

    // Corners go to world space before measuring, so uneven scaling counts too. A right triangle
    // with legs of 1, scaled by 2, has a cross product of length 4 and an area of 2.
    static double worldArea(const vyr::pt::Mesh &mesh, const vyrMatrix &toWorld)
    {
        double area = 0;
        // Written as `t + 2 < size` because `size - 2` would wrap around on an empty index list.
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
            // A triangle naming a missing vertex adds no area, and skipping it keeps the reads
            // below in range.
            if (std::max({i0, i1, i2}) >= mesh.positions.size())
                continue;
            const vyrVector p0 = toWorld.transform_pos(vyrVector(mesh.positions[i0]));
            const vyrVector e1 = toWorld.transform_pos(vyrVector(mesh.positions[i1])) - p0;
            const vyrVector e2 = toWorld.transform_pos(vyrVector(mesh.positions[i2])) - p0;
            const vyrVector c(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            area += 0.5 * std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        }
        return area;
    }

    // An instance carries one material, so of a material list the first entry stands for the whole
    // object.
    static vyrMaterial *materialOf(const vyrObject *object)
    {
        if (object->material)
            return object->material;
        return object->materials.empty() ? nullptr : object->materials.front();
    }

    int meshOf(vyrObject *object)
    {
        // Keyed by the source object, so its instances share one mesh. A stored -1 also counts as
        // found: an object without triangles is not queried again.
        auto found = m_meshes.find(object);
        if (found != m_meshes.end())
            return found->second;
        int index = -1;
        auto *source = static_cast<vyrMesh_interface *>(object->query_interface(kMeshInterface));
        vyrTrimesh trimesh;
        if (source && source->get_mesh(&trimesh) && trimesh.triangle_count > 0) {
            index = int(m_out.meshes.size());
            m_out.meshes.push_back(toMesh(trimesh));
        }
        m_meshes.emplace(object, index);
        return index;
    }

    // Copies the flat float arrays into vectors; vertex 2, for example, reads positions 6 to 8.
    // Normals, texture coordinates and colours have their own counts and stay empty when absent.
    static vyr::pt::Mesh toMesh(const vyrTrimesh &in)
    {
        vyr::pt::Mesh mesh;
        mesh.positions.resize(in.vertex_count);
        for (uint32_t i = 0; i < in.vertex_count; ++i)
            mesh.positions[i] = {in.positions[3 * i], in.positions[3 * i + 1], in.positions[3 * i + 2]};
        if (in.has_normals()) {
            mesh.normals.resize(in.normal_count);
            for (uint32_t i = 0; i < in.normal_count; ++i)
                mesh.normals[i] = {in.normals[3 * i], in.normals[3 * i + 1], in.normals[3 * i + 2]};
        }
        if (in.has_uv()) {
            mesh.uvs.resize(in.uv_count);
            for (uint32_t i = 0; i < in.uv_count; ++i)
                mesh.uvs[i] = {in.uvs[2 * i], in.uvs[2 * i + 1]};
        }
        if (in.color_count && in.colors) {
            mesh.colors.resize(in.color_count);
            for (uint32_t i = 0; i < in.color_count; ++i) {
                const float *c = in.colors + 4 * size_t(i);
                mesh.colors[i] = vyr::pt::Vec4(c[0], c[1], c[2], c[3]);
            }
        }
        // Widened before multiplying, since three times a large 32-bit triangle count could wrap.
        mesh.indices.assign(in.indices, in.indices + 3 * size_t(in.triangle_count));
        return mesh;
    }

    // A cutaway's objects on its exclude list take an uncut conversion of
    // their own.
    uint32_t materialIndex(vyrMaterial *material, bool uncut = false)
    {
        // The cut and uncut conversions of one material are separate entries, so `uncut` belongs
        // to the key.
        const std::pair<const vyrMaterial *, bool> key(material, uncut);
        auto found = m_materials.find(key);
        if (found != m_materials.end())
            return found->second;
        vyr::pt::Material converted;
        // This outcome is not stored in the map, so such a material is tried again for the next
        // object that uses it.
        if (!material || !vyr_material_to_pt(material, converted, m_textures, m_time, uncut))
            return 0;
        const uint32_t index = uint32_t(m_out.materials.size());
        m_out.materials.push_back(converted);
        m_materials.emplace(key, index);
        return index;
    }

    SceneDesc &m_out;
    vyrTrace_world *m_records;
    std::unordered_map<const vyrObject *, int> m_meshes;
    // An ordered map, as the standard library has no hash for a pair.
    std::map<std::pair<const vyrMaterial *, bool>, uint32_t> m_materials;
    vyrTexture_cache m_ownTextures;
    vyrTexture_cache *m_textures;
    float m_time;
};

}  // namespace

vyr::pt::SceneDesc vyr_scene_objects_to_pt(vyrScene *scene, vyrTrace_world *records, vyrTexture_cache *textures)
{
    SceneDesc out;
    // Cleared before the scene test, so a null scene leaves no stale entries. That case also
    // returns without material 0, which the Converter adds.
    if (records) {
        records->objects.clear();
        records->materials.clear();
    }
    if (!scene)
        return out;
    // While an object is pushed (a preview), it is rendered alone.
    const vyrGroup *vyr_pushed_group(vyrScene *scene);
    const vyrGroup *pushed = vyr_pushed_group(scene);
    const vyrScene_options *options = vyr_scene_options(scene);
    // A pushed group starts from the identity, so its place in the scene is ignored. The starting
    // group's own hidden and deleted flags are not tested, as walk checks those of children.
    Converter(out, records, textures, options ? options->current_time : 0.f).walk(pushed ? pushed : scene->root, pushed ? vyrMatrix() : vyr_group_in_parent(scene->root));
    return out;
}

vyr::pt::SceneDesc vyr_scene_to_pt(vyrScene *scene, int width, int height, vyrTrace_world *records,
                                   bool environmentImage, vyrTexture_cache *textures)
{
    // Resets the whole record, where vyr_scene_objects_to_pt clears just the two lists.
    if (records)
        *records = vyrTrace_world();
    SceneDesc out = vyr_scene_objects_to_pt(scene, records, textures);
    if (!scene)
        return out;
    if (const vyrCamera *camera = vyr_camera_get(scene)) {
        out.camera = vyr_camera_to_pt(*camera, width, height);
        if (records && vyr_shader_is(camera->environment_shader, "rtrt_environment"))
            records->environment_shader = camera->environment_shader;
    }
    vyr_scene_surroundings_to_pt(scene, out, nullptr, environmentImage ? records : nullptr, environmentImage);
    return out;
}

void vyr_scene_surroundings_to_pt(vyrScene *scene, vyr::pt::SceneDesc &out, vyrTexture_cache *textures,
                                  vyrTrace_world *records, bool environmentImage)
{
    const vyrCamera *camera = scene ? vyr_camera_get(scene) : nullptr;
    if (!camera)
        return;
    vyrTexture_cache own;
    // Replaces the whole environment, so it has to run before the image is filled in; the other
    // way round, the image would be lost.
    out.environment = vyr_environment_settings_to_pt(camera->environment_shader);
    out.background = vyr_background_to_pt(camera->environment_shader, textures ? textures : &own);
    if (const vyrScene_options *options = vyr_scene_options(scene))
        out.background.adjust = options->adjust_backplate;
    out.ground = vyr_ground_to_pt(camera->environment_shader);
    if (environmentImage)
        vyr_scene_environment_image_to_pt(scene, out.environment, records);
}

void vyr_scene_environment_image_to_pt(vyrScene *scene, vyr::pt::Environment &environment, vyrTrace_world *records,
                                       bool recordsMean)
{
    // Without this the image step gets no place for a mean and skips its pass over the pixels.
    const bool wanted = records && recordsMean;
    vyrColor mapMean;
    // Runs before the mean is taken, because it sets the width and gain used there. An image that
    // can't be read leaves the width at 0, and the mean then comes from the settings alone.
    if (const vyrCamera *camera = scene ? vyr_camera_get(scene) : nullptr)
        vyr_environment_image_to_pt(camera->environment_shader, scene, environment, wanted ? &mapMean : nullptr);
    // Exact for a gamma of 1; the world built from the environment knows
    // better (vyr_trace_world_take_mean).
    if (wanted)
        records->environment_mean =
            vyr_rtrt_environment_mean(environment, environment.width > 0 ? &mapMean : nullptr) * environment.gain;
}

/*
 * Flattens a scene's group tree into the path tracer's description: meshes, materials, placed
 * instances, a camera and an environment. The walk multiplies transforms on the way down, and a
 * visible object with geometry becomes an instance that refers to its mesh and material by index.
 * Two maps keyed by record address let repeated geometry and materials share one entry. Shader
 * parameters are looked up by name and type, so one that is missing or of another type leaves the
 * target's value as it was. Camera and environment both come from the first camera in the list.
 */
#include "vyrrender/vyrscenetopt.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "vyrrender/vyrmeshobject.h"
#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrshader.h"

namespace {

using vyr::pt::SceneDesc;

constexpr int kMeshInterface = 2;
constexpr double kPi = 3.14159265358979323846;

bool shaderIs(const vyrShader *shader, const char *name)
{
    const vyrShader_definition *def = shader ? vyr_shader_definition(shader) : nullptr;
    return def && def->name && std::strcmp(def->name, name) == 0;
}

// A parameter's slot when it exists with that type, else null.
const void *slotOf(const vyrShader *shader, const char *name, int32_t type)
{
    // Callers copy the slot's raw bytes into their own type, so a parameter of any other type has
    // to be refused here.
    const int32_t index = vyr_shader_parameter_find(shader, name);
    int32_t actual = VYR_TYPE_NONE;
    if (index < 0 || !vyr_shader_parameter_data(shader, index, nullptr, &actual, nullptr, nullptr, nullptr) ||
        actual != type)
        return nullptr;
    return vyr_shader_parameter_slot(shader, index);
}

void readFloat(const vyrShader *shader, const char *name, float &out)
{
    if (const void *slot = slotOf(shader, name, VYR_TYPE_FLOAT))
        std::memcpy(&out, slot, sizeof out);
}

void readColor(const vyrShader *shader, const char *name, vyrColor &out)
{
    if (const void *slot = slotOf(shader, name, VYR_TYPE_COLOR))
        std::memcpy(&out, slot, sizeof out);
}

// Pairs a parameter name with the member it fills, so that one loop can serve materials and
// environments alike.
template <class T> struct FloatParam {
    const char *name;
    float T::*field;
};
template <class T> struct ColorParam {
    const char *name;
    vyrColor T::*field;
};

using Mat = vyr::pt::Material;
constexpr FloatParam<Mat> kMaterialFloats[] = {
    {"roughness", &Mat::roughness}, {"metallic", &Mat::metallic},         {"specular", &Mat::specularWeight},
    {"transmission", &Mat::transmission}, {"ior", &Mat::ior},             {"opacity", &Mat::opacity},
};
constexpr ColorParam<Mat> kMaterialColors[] = {
    {"base_color", &Mat::baseColor},
    {"emission", &Mat::emission},
};

using Env = vyr::pt::Environment;
constexpr FloatParam<Env> kEnvironmentFloats[] = {
    {"intensity", &Env::intensity},
    {"rotation", &Env::rotation},
};
constexpr ColorParam<Env> kEnvironmentColors[] = {
    {"color", &Env::color},
};

// The table sizes are deduced, so a new row in a table is enough to have another parameter read.
template <class T, size_t NF, size_t NC>
void readParams(const vyrShader *shader, T &out, const FloatParam<T> (&floats)[NF], const ColorParam<T> (&colors)[NC])
{
    for (const FloatParam<T> &p : floats)
        readFloat(shader, p.name, out.*p.field);
    for (const ColorParam<T> &p : colors)
        readColor(shader, p.name, out.*p.field);
}

vyr::pt::Material defaultMaterial()
{
    vyr::pt::Material grey;
    grey.baseColor = vyrColor(0.5f);
    return grey;
}

class Converter {
public:
    // The grey default must be the first material pushed, because materialIndex answers 0 for
    // anything it cannot convert.
    explicit Converter(SceneDesc &out) : m_out(out) { m_out.materials.push_back(defaultMaterial()); }

    // Depth first; groupToWorld places the group whose items are being listed. Skipping a group
    // item that is not visible leaves out everything below it as well.
    void walk(const vyrGroup *group, const vyrMatrix &groupToWorld)
    {
        for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
            if (!(item->own_flags & VYR_ITEM_OWN_VISIBLE) || !item->ref)
                continue;
            if (item->kind == VYR_ITEM_GROUP) {
                const vyrGroup *child = static_cast<const vyrGroup *>(item->ref);
                // The child's own transform is the left factor and the enclosing placement the
                // right one, the same order place uses for objects.
                walk(child, child->input_transform * groupToWorld);
            } else if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) {
                place(static_cast<vyrObject *>(item->ref), groupToWorld);
            }
        }
    }

private:
    void place(vyrObject *object, const vyrMatrix &groupToWorld)
    {
        // Geometry comes from the end of the instance chain, while placement and first choice of
        // material stay with the object itself. The limit of 64 steps ends a chain that loops back
        // on itself.
        vyrObject *source = object;
        // An instance of an instance stands for the innermost geometry.
        for (int depth = 0; source && source->instance_source() && depth < 64; ++depth)
            source = source->instance_source();
        const int mesh = source ? meshOf(source) : -1;
        if (mesh < 0)
            return;
        vyr::pt::Instance instance;
        instance.mesh = uint32_t(mesh);
        // An instance's own material wins; the source's is asked only when the instance has none.
        vyrMaterial *material = materialOf(object);
        if (!material && source != object)
            material = materialOf(source);
        instance.material = materialIndex(material);
        // An object without a transform record sits exactly where its group does.
        instance.objectToWorld = object->transform ? object->transform->local_transform * groupToWorld : groupToWorld;
        m_out.instances.push_back(instance);
    }

    static vyrMaterial *materialOf(const vyrObject *object)
    {
        if (object->material)
            return object->material;
        // The single material goes before the list, and of the list only the first entry counts,
        // so an object is rendered with one material.
        return object->materials.empty() ? nullptr : object->materials.front();
    }

    int meshOf(vyrObject *object)
    {
        auto found = m_meshes.find(object);
        if (found != m_meshes.end())
            return found->second;
        // -1 marks an object without usable triangles. It is stored in the map too, so further
        // instances of that object do not ask for the mesh again.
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

    // Copies the arrays, since those in the record remain the library's.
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
        // Widened before multiplying: in 32 bits the product would wrap above 1431655765
        // triangles.
        mesh.indices.assign(in.indices, in.indices + 3 * size_t(in.triangle_count));
        return mesh;
    }

    // Entries are kept per material, not per shader, so two materials sharing a shader get two
    // entries. Any shader other than rtrt_surface ends up with the grey entry 0.
    uint32_t materialIndex(vyrMaterial *material)
    {
        if (!material || !shaderIs(material->shader, "rtrt_surface"))
            return 0;
        auto found = m_materials.find(material);
        if (found != m_materials.end())
            return found->second;
        // Parameters the shader lacks keep the tracer's own material defaults, not the grey of
        // entry 0.
        vyr::pt::Material out;
        readParams(material->shader, out, kMaterialFloats, kMaterialColors);
        const uint32_t index = uint32_t(m_out.materials.size());
        m_out.materials.push_back(out);
        m_materials.emplace(material, index);
        return index;
    }

    // Held by reference, so the description must outlive the converter.
    SceneDesc &m_out;
    std::unordered_map<const vyrObject *, int> m_meshes;
    std::unordered_map<const vyrMaterial *, uint32_t> m_materials;
};

vyr::pt::Environment toEnvironment(const vyrShader *shader)
{
    vyr::pt::Environment env;
    if (!shaderIs(shader, "rtrt_environment"))
        return env;
    readParams(shader, env, kEnvironmentFloats, kEnvironmentColors);
    // No image reader is built in: a map renders as its colour.
    const void *image = slotOf(shader, "image", VYR_TYPE_STRING);
    // The slot holds a pointer to the text rather than the text itself, hence the extra
    // dereference.
    const char *file = image ? *static_cast<const char *const *>(image) : nullptr;
    if (file && *file)
        vyr_vnote("rtrt: environment image \"%s\" not read, using the colour\n", file);
    return env;
}

double toRadians(double degrees) { return degrees * kPi / 180.0; }

// Vertical field of view from the camera's stated angle and its kind.
float verticalFov(const vyrCamera &camera, double aspect)
{
    // Works on the tangent of the half angle, which is proportional to the image extent; the angle
    // itself is not. With 90 degrees horizontal and aspect 2, half is 1, vertical is 0.5 and the
    // result is about 53.1 degrees. Without a horizontal or diagonal flag the angle counts as
    // vertical.
    const double half = std::tan(toRadians(camera.fov) * 0.5);
    double vertical = half;
    if (camera.flags & VYR_CAMERA_FOV_HORIZONTAL)
        vertical = half / aspect;
    else if (camera.flags & VYR_CAMERA_FOV_DIAGONAL)
        vertical = half / std::sqrt(1.0 + aspect * aspect);
    return float(2.0 * std::atan(vertical) * 180.0 / kPi);
}

vyr::pt::Camera toCamera(const vyrCamera &camera, int width, int height)
{
    vyr::pt::Camera out;
    out.cameraToWorld = camera.transform;
    // Zero stands for an unknown image size. It keeps verticalFov from dividing by it, and the
    // camera's angle is then passed on unchanged.
    const double aspect = width > 0 && height > 0 ? double(width) / height : 0.0;
    out.aspect = float(aspect);
    out.fovY = aspect > 0 ? verticalFov(camera, aspect) : camera.fov;
    if (camera.orthographic) {
        out.orthographic = true;
        // The absolute value makes the order of the two window edges irrelevant.
        out.orthoHeight = std::fabs(camera.window[3] - camera.window[2]);
    }
    return out;
}

}  // namespace

vyr::pt::SceneDesc vyr_scene_to_pt(vyrScene *scene, int width, int height)
{
    // For a null scene this goes back as constructed, without the converter's grey material.
    SceneDesc out;
    if (!scene)
        return out;
    // No group item leads to the root, so its input transform has to be applied here.
    Converter(out).walk(scene->root, scene->root->input_transform);
    const std::vector<vyrCamera *> &cameras = vyr_camera_list(scene);
    // Without a camera, the description keeps its default camera and environment.
    if (!cameras.empty() && cameras.front()) {
        out.camera = toCamera(*cameras.front(), width, height);
        out.environment = toEnvironment(cameras.front()->environment_shader);
    }
    return out;
}

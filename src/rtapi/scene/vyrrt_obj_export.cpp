/*
 * Turns the scene's group tree into an OBJ text and its MTL companion. obj_export opens a
 * temporary file for each and hands both to one ObjWriter, which counts the items for the progress
 * display and then walks the tree, multiplying transforms on the way down so that each mesh is
 * written in world space. Each exported object adds its material, vertices, normals, texture
 * coordinates and faces, in that order, to two string buffers that are flushed before the next
 * object. The files are committed only after the closing flush succeeds.
 */
#include "rtapi/scene/vyrrt_obj_export.h"

#include <algorithm>
#include <cstring>

#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/core/vyrtempfile.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

constexpr uint32_t kSkippedGroupFlags = 0x84800;
constexpr uint32_t kSkippedObjectFlags = VYR_OBJECT_DELETED | VYR_OBJECT_HIDDEN;
constexpr int kMeshInterface = 2;
// Bounds the walk along instance sources, so a chain that loops back on itself still ends.
constexpr int kInstanceDepthLimit = 64;
const vyrColor kNeutralGrey{0.5f, 0.5f, 0.5f};
// Room for the colour record of the surface's colour request.
constexpr size_t kColorRecordFloats = 64;
constexpr size_t kKdFloat = 0;
constexpr size_t kKsFloat = 8;

// Both count and walk use this test, which keeps the progress total equal to the number of items
// visited.
bool groupWalked(const vyrGroup *group)
{
    return group && group->has_contents && !(group->flags & kSkippedGroupFlags);
}

// The leftmost matrix applies first: input transform, local transform, then the parent's way to
// the world.
vyrMatrix childToWorld(const vyrGroup *child, const vyrMatrix &parent_to_world)
{
    return child->input_transform * child->local_transform * parent_to_world;
}

// The geometry an item places: an object itself, or the innermost source
// of an instance, which must be a triangle-mesh object.
vyrObject *geometryOf(vyrObject *object)
{
    // A plain object is returned without a mesh test; export_object drops it later if it offers no
    // mesh interface.
    if (!(object->flags & VYR_OBJECT_INSTANCE) && !object->instance_source())
        return object;
    vyrObject *source = object->instance_source();
    for (int depth = 0; source && source->instance_source() && depth < kInstanceDepthLimit; ++depth)
        source = source->instance_source();
    return vyr_object_is_trimesh(source) ? source : nullptr;
}

vyrMaterial *firstMaterial(const vyrObject *object)
{
    if (!object->materials.empty())
        return object->materials.front();
    return object->material;
}

std::string fileName(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The buffer is emptied even when the write fails, so the same text is never written twice. Empty
// text counts as success.
bool flush(std::string &text, vyrTemp_file *file)
{
    const bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), file->file()) == text.size();
    text.clear();
    return ok;
}

// What the faces of one mesh may refer to; a mesh whose indices leave its
// arrays is not exported.
struct MeshUse {
    bool valid = false;
    bool normals = false;
    // Number of texture coordinates to write, which can be fewer than the mesh holds; 0 leaves
    // them out of the faces.
    uint32_t uvs = 0;
};

MeshUse meshUse(const vyrTrimesh &mesh)
{
    MeshUse use;
    if (!mesh.positions || !mesh.indices)
        return use;
    uint32_t largest = 0;
    // The product is taken in size_t because three times a large triangle count can overflow 32
    // bits.
    for (size_t i = 0; i < 3 * size_t(mesh.triangle_count); ++i)
        largest = std::max(largest, mesh.indices[i]);
    if (mesh.triangle_count > 0 && largest >= mesh.vertex_count)
        return use;
    use.valid = true;
    // One entry more than the largest index: faces reaching index 3 need 4 entries. The check
    // above keeps the index below vertex_count, so the addition cannot wrap. Normals or texture
    // coordinates with fewer entries are left out entirely, while the mesh itself is still
    // exported.
    const uint32_t needed = mesh.triangle_count > 0 ? largest + 1 : 0;
    use.normals = mesh.has_normals() && mesh.normals && mesh.normal_count >= needed;
    if (mesh.has_uv() && mesh.uvs && mesh.uv_count >= needed)
        use.uvs = needed;
    return use;
}

// One face; each index counts back from the end of this object's entries
// (-1 the last one).
std::string faceLine(const uint32_t *corners, uint32_t vertices, const MeshUse &use, uint32_t normals)
{
    int v[3], t[3], n[3];
    for (int c = 0; c < 3; ++c) {
        // Each list counts back from its own length: with 4 vertices and 6 normals, corner 3 gives
        // vertex -1 and normal -3. Relative indices spare a running total over earlier objects,
        // but the faces must directly follow their own object's entries. The 64-bit subtraction
        // keeps the unsigned operands from wrapping.
        v[c] = int(int64_t(corners[c]) - int64_t(vertices));
        t[c] = int(int64_t(corners[c]) - int64_t(use.uvs));
        n[c] = int(int64_t(corners[c]) - int64_t(normals));
    }
    if (use.normals && use.uvs)
        return vyr_format("f %d/%d/%d %d/%d/%d %d/%d/%d\n", v[0], t[0], n[0], v[1], t[1], n[1], v[2], t[2], n[2]);
    if (use.normals)
        return vyr_format("f %d//%d %d//%d %d//%d\n", v[0], n[0], v[1], n[1], v[2], n[2]);
    if (use.uvs)
        return vyr_format("f %d/%d %d/%d %d/%d\n", v[0], t[0], v[1], t[1], v[2], t[2]);
    return vyr_format("f %d %d %d\n", v[0], v[1], v[2]);
}

// One export's walk: the text of both files grows per object and is
// flushed after each.
class ObjWriter {
public:
    ObjWriter(vyrScene *scene, vyrRay *ray, vyrTemp_file &obj_file, vyrTemp_file &mtl_file)
        : m_scene(scene), m_ray(ray), m_obj_file(obj_file), m_mtl_file(mtl_file)
    {
    }

    // Both headings, every exported object, the closing line; false when
    // a write failed.
    bool write(const std::string &mtl_name);

private:
    uint32_t count(const vyrGroup *group) const;
    void walk(const vyrGroup *group, const vyrMatrix &group_to_world);
    void export_object(vyrObject *object, const vyrMatrix &transform);
    void write_material(vyrObject *object, vyrMaterial *material);

    vyrScene *m_scene;
    vyrRay *m_ray;
    vyrTemp_file &m_obj_file;
    vyrTemp_file &m_mtl_file;
    std::string m_obj;
    std::string m_mtl;
    uint32_t m_total = 0;
    uint32_t m_count = 0;
};

bool ObjWriter::write(const std::string &mtl_name)
{
    m_mtl = "# OBJ Material Export by Tovrin Solvane\n";
    m_obj = "# OBJ Export by Tovrin Solvane\n\n" + vyr_format("mtllib %s\n\n", mtl_name.c_str());
    if (m_scene) {
        m_total = count(m_scene->root);
        m_count = 0;
        // The root is entered without the groupWalked test, and having no parent it contributes
        // just its own two transforms.
        walk(m_scene->root, m_scene->root->input_transform * m_scene->root->local_transform);
    }
    m_obj += "\n";
    return flush(m_obj, &m_obj_file) && flush(m_mtl, &m_mtl_file);
}

// Hidden and unsupported objects count too, because walk advances m_count for them as well.
uint32_t ObjWriter::count(const vyrGroup *group) const
{
    uint32_t n = 0;
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE)
            ++n;
        else if (item->kind == VYR_ITEM_GROUP && groupWalked(static_cast<const vyrGroup *>(item->ref)))
            n += count(static_cast<const vyrGroup *>(item->ref));
    }
    return n;
}

void ObjWriter::walk(const vyrGroup *group, const vyrMatrix &group_to_world)
{
    for (const vyrGroup_item *item = group->first_item; item; item = item->next) {
        // The cast comes before the kind is known; the pointer is used only in the object and
        // instance branch.
        auto *object = static_cast<vyrObject *>(item->ref);
        if (item->kind == VYR_ITEM_OBJECT || item->kind == VYR_ITEM_INSTANCE) {
            ++m_count;
            // The item's own visibility flag is asked only of plain objects; an instance item
            // always passes here, and export_object still checks the object's flags.
            const bool shown = item->kind == VYR_ITEM_INSTANCE || (item->own_flags & VYR_ITEM_OWN_VISIBLE);
            if (object && shown)
                export_object(object, object->transform ? object->transform->local_transform * group_to_world
                                                        : group_to_world);
        } else if (item->kind == VYR_ITEM_GROUP && groupWalked(static_cast<const vyrGroup *>(item->ref))) {
            const auto *child = static_cast<const vyrGroup *>(item->ref);
            walk(child, childToWorld(child, group_to_world));
        }
        // An empty tree has a total of 0, which must not become the divisor. With 12 items, the
        // third one reports 0.25.
        if (m_total)
            vyr_progress_set(m_scene, "Exporting OBJ", double(m_count) / double(m_total));
    }
}

void ObjWriter::export_object(vyrObject *object, const vyrMatrix &transform)
{
    if (object->flags & kSkippedObjectFlags)
        return;
    vyrObject *geometry = geometryOf(object);
    auto *source = geometry ? static_cast<vyrMesh_interface *>(geometry->query_interface(kMeshInterface)) : nullptr;
    vyrTrimesh mesh;
    if (!source || !source->get_mesh(&mesh))
        return;
    const MeshUse use = meshUse(mesh);
    if (!use.valid)
        return;

    // A material on the instance wins over that of its source geometry.
    vyrMaterial *material = firstMaterial(object);
    if (!material && geometry != object)
        material = firstMaterial(geometry);
    // usemtl applies to the faces after it, so the material goes out before this object's faces.
    if (material)
        write_material(object, material);

    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        const float *p = mesh.positions + 3 * size_t(i);
        const vyrVector v = transform.transform_pos(vyrVector(p[0], p[1], p[2]));
        m_obj += vyr_format("v %g %g %g\n", v.x, v.y, v.z);
    }
    // All normals are written, not just those the faces use, so faceLine has to get normal_count
    // as the list length.
    if (use.normals)
        for (uint32_t i = 0; i < mesh.normal_count; ++i) {
            const float *n = mesh.normals + 3 * size_t(i);
            vyrVector w = transform.transform_normal(vyrVector(n[0], n[1], n[2]));
            // A scaling transform changes a normal's length, so it is brought back to unit length.
            w.normalize();
            m_obj += vyr_format("vn %g %g %g\n", w.x, w.y, w.z);
        }
    for (uint32_t i = 0; i < use.uvs; ++i)
        m_obj += vyr_format("vt %g %g\n", double(mesh.uvs[2 * size_t(i)]), double(mesh.uvs[2 * size_t(i) + 1]));
    for (uint32_t t = 0; t < mesh.triangle_count; ++t)
        m_obj += faceLine(mesh.indices + 3 * size_t(t), mesh.vertex_count, use, mesh.normal_count);
    // Flushing here limits the buffers to about one object's text, however large the scene is.
    flush(m_obj, &m_obj_file);
    flush(m_mtl, &m_mtl_file);
}

// Adds an MTL entry on every call, so objects sharing a material repeat its name, each with the
// colours its shader gives for that object.
void ObjWriter::write_material(vyrObject *object, vyrMaterial *material)
{
    const char *name = material->name ? material->name : "";
    m_obj += vyr_format("usemtl %s\n", name);
    m_mtl += vyr_format("\nnewmtl %s\n", name);

    // The shader answers for the object it is asked about.
    vyrObject *asked = nullptr;
    if (m_ray) {
        asked = m_ray->hit_object;
        // This is the placed object, not the source geometry of an instance. The ray's previous
        // hit object is put back at the end.
        m_ray->hit_object = object;
    }
    float record[kColorRecordFloats] = {};
    vyrColor diffuse;
    // A nonzero answer means the record was filled: Kd is read from floats 0 to 2 and Ks from
    // floats 8 to 10. Otherwise the diffuse colour is asked for, and a 0 answer there gives
    // neutral grey without a Ks line.
    if (vyr_call_info_shader(m_ray, material->shader, VYR_INFO_TRANSMISSION, record) != 0) {
        const float *kd = record + kKdFloat, *ks = record + kKsFloat;
        m_mtl += vyr_format("Kd %g %g %g\n", double(kd[0]), double(kd[1]), double(kd[2]));
        m_mtl += vyr_format("Ks %g %g %g\n", double(ks[0]), double(ks[1]), double(ks[2]));
    } else {
        if (vyr_call_info_shader(m_ray, material->shader, VYR_INFO_DIFFUSE_EVAL, &diffuse) == 0)
            diffuse = kNeutralGrey;
        m_mtl += vyr_format("Kd %g %g %g\n", double(diffuse.r), double(diffuse.g), double(diffuse.b));
    }
    if (m_ray)
        m_ray->hit_object = asked;
}

} // namespace

std::string vyrRT_obj_mtl_path(const std::string &path)
{
    static const std::string kObj = ".obj";
    // At least one character must precede the extension, so ".obj" alone becomes ".obj.mtl". The
    // comparison is case-sensitive: "car.OBJ" becomes "car.OBJ.mtl".
    if (path.size() >= 5 && path.compare(path.size() - kObj.size(), kObj.size(), kObj) == 0)
        return path.substr(0, path.size() - kObj.size()) + ".mtl";
    return path + ".mtl";
}

bool vyrRT_session::obj_export(vyrScene *scene, vyrRay *ray, const char *path)
{
    if (!path || !*path) {
        vyr_critical("Missing filename for obj export\n");
        return false;
    }
    const std::string mtl = vyrRT_obj_mtl_path(path);
    vyrTemp_file obj_file(path, "w+");
    if (!obj_file.is_open()) {
        vyr_critical("Cannot open \"%s\" for writing\n", path);
        return false;
    }
    vyrTemp_file mtl_file(mtl, "w+");
    if (!mtl_file.is_open()) {
        vyr_critical("Cannot open \"%s\" for writing\n", mtl.c_str());
        return false;
    }
    // The mtllib line gets the bare file name: for "out/car.obj" it names "car.mtl", which is
    // looked up beside the OBJ.
    const bool written = ObjWriter(scene, ray, obj_file, mtl_file).write(fileName(mtl));
    // The MTL is committed first, so if that fails the OBJ that refers to it is not committed
    // either. A failed write commits neither.
    if (!written || !mtl_file.commit()) {
        vyr_critical("Failure writing \"%s\"\n", mtl.c_str());
        return false;
    }
    if (!obj_file.commit()) {
        vyr_critical("Failure writing \"%s\"\n", path);
        return false;
    }
    return true;
}

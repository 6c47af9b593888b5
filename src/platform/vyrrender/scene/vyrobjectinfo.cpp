/*
 * Answers numbered info requests on objects through a table of handlers, and works out where
 * objects and their geometry sit. Bounds come from following an instance to its innermost
 * geometry, fetching that mesh and placing every vertex by the matrix handed in. That matrix is
 * either the object's local transform or the product of the local transforms up through its
 * groups. Setters create a missing transform record first.
 */
#include "vyrrender/scene/vyrobjectinfo.h"

#include <algorithm>
#include <vector>

#include "vyrrender/scene/vyrmeshobject.h"

namespace {

constexpr int kMeshInterface = 2;
// An instance of an instance stands for the innermost geometry.
constexpr int kMaxInstanceDepth = 64;
// Deeper group chains are taken as a loop in a broken hierarchy.
constexpr int kMaxGroupDepth = 4096;

using Answer = int64_t (*)(vyrObject &object, void *data);

int64_t meshGet(vyrObject &object, void *data)
{
    // The test is on the object's own class, so an instance gets 0 here even when its source has a
    // mesh.
    auto *mesh = dynamic_cast<vyrMesh_object *>(&object);
    return mesh && data && mesh->get_mesh(static_cast<vyrTrimesh *>(data)) ? 1 : 0;
}

bool wellFormed(const vyrTrimesh &in)
{
    if ((in.vertex_count && !in.positions) || (in.triangle_count && !in.indices) ||
        (in.normal_count && !in.normals) || (in.uv_count && !in.uvs) ||
        (in.color_count && !in.colors))
        return false;
    // Widened before multiplying, since 3 times 1,500,000,000 triangles would wrap in 32 bits.
    // With 4 vertices the indices 0 to 3 pass and 4 is refused; no triangles at all passes.
    const uint32_t *end = in.indices + 3 * size_t(in.triangle_count);
    return std::all_of(in.indices, end, [&](uint32_t i) { return i < in.vertex_count; });
}

template <class T> std::vector<T> copied(const T *values, size_t count)
{
    return count ? std::vector<T>(values, values + count) : std::vector<T>();
}

// The new arrays are copied before the old ones go: the caller may hand in
// a view of this very object's mesh.
int64_t meshSet(vyrObject &object, void *data)
{
    auto *mesh = dynamic_cast<vyrMesh_object *>(&object);
    const auto *in = static_cast<const vyrTrimesh *>(data);
    if (!mesh || !in || !wellFormed(*in))
        return 0;
    std::vector<float> positions = copied(in->positions, 3 * size_t(in->vertex_count));
    std::vector<float> normals = copied(in->normals, 3 * size_t(in->normal_count));
    std::vector<float> uvs = copied(in->uvs, 2 * size_t(in->uv_count));
    std::vector<float> colors = copied(in->colors, 4 * size_t(in->color_count));
    std::vector<uint32_t> indices = copied(in->indices, 3 * size_t(in->triangle_count));
    // From here nothing allocates, so running out of memory earlier leaves the old mesh whole.
    // Views handed out before, perhaps including the caller's input, end with these moves.
    mesh->positions = std::move(positions);
    mesh->normals = std::move(normals);
    mesh->uvs = std::move(uvs);
    mesh->colors = std::move(colors);
    mesh->indices = std::move(indices);
    return 1;
}

int64_t roundedEdgesSet(vyrObject &object, void *data)
{
    // The values live in the base record, so meshes and instances each keep their own pair.
    if (!data)
        return 0;
    std::copy_n(static_cast<const float *>(data), 2, object.rounded_edges);
    return 1;
}

int64_t roundedEdgesGet(vyrObject &object, void *data)
{
    if (!data)
        return 0;
    std::copy_n(object.rounded_edges, 2, static_cast<float *>(data));
    return 1;
}

struct Entry {
    int request;
    Answer answer;
};

constexpr Entry kAnswers[] = {
    {VYR_OBJECT_INFO_MESH_GET, meshGet},
    {VYR_OBJECT_INFO_ROUNDED_EDGES_SET, roundedEdgesSet},
    {VYR_OBJECT_INFO_ROUNDED_EDGES_GET, roundedEdgesGet},
    {VYR_OBJECT_INFO_MESH_SET, meshSet},
};

vyrObject *geometryOf(vyrObject *object)
{
    // An instance of an instance of a mesh yields the mesh. An instance without a source comes
    // back as itself, and then has no mesh interface to offer.
    for (int depth = 0; object && object->instance_source() && depth < kMaxInstanceDepth; ++depth)
        object = object->instance_source();
    return object;
}

// Made when missing; null for objects that cannot keep one.
vyrObject_transform *placementOf(vyrObject *object)
{
    // Appending the identity is what creates the record. It is done only when none exists, because
    // appending also resets the world transform to the local one.
    if (!object->transform)
        vyr_object_append_transform(object, vyrMatrix());
    return object->transform;
}

bool placedBounds(vyrObject &object, const vyrMatrix &placement, vyrVector &low, vyrVector &high)
{
    // The source's own transform plays no part; only the placement passed in moves the vertices.
    vyrObject *geometry = geometryOf(&object);
    auto *source = geometry ? static_cast<vyrMesh_interface *>(geometry->query_interface(kMeshInterface)) : nullptr;
    vyrTrimesh mesh;
    if (!source || !source->get_mesh(&mesh) || mesh.vertex_count == 0)
        return false;
    // Each vertex is placed before it is compared, which keeps the box tight under rotation, where
    // placing the corners of a local box could enlarge it.
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        const float *p = mesh.positions + 3 * size_t(i);
        const vyrVector q = placement.transform_pos(vyrVector{p[0], p[1], p[2]});
        if (i == 0) {
            low = high = q;
            continue;
        }
        low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
        high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
    }
    return true;
}

} // namespace

vyrMatrix vyr_group_in_parent(const vyrGroup *group)
{
    // The left factor applies first: if the input transform doubles and the local one adds 10,
    // then 1 becomes 12, not 22.
    return group ? group->input_transform * group->local_transform : vyrMatrix();
}

vyrMatrix vyr_object_in_group(const vyrObject *object)
{
    return object && object->transform ? object->transform->local_transform : vyrMatrix();
}

vyrMatrix vyr_object_to_world(const vyrObject *object)
{
    vyrMatrix placement = vyr_object_in_group(object);
    int depth = 0;
    // Goes from the innermost group outwards and includes the root's transforms. The stored
    // object_to_world is not read, so a changed group transform counts at once.
    for (const vyrGroup *group = object ? object->parent : nullptr; group && depth < kMaxGroupDepth;
         group = group->parent, ++depth)
        placement = placement * vyr_group_in_parent(group);
    return placement;
}

bool vyr_object_world_bounds(vyrObject *object, vyrVector &low, vyrVector &high)
{
    return object && placedBounds(*object, vyr_object_to_world(object), low, high);
}

bool vyr_object_is_trimesh(const vyrObject *object)
{
    // The flag alone is enough here, yet the mesh requests above answer only for vyrMesh_object.
    return object && ((object->flags & VYR_OBJECT_TRIMESH) || dynamic_cast<const vyrMesh_object *>(object));
}

int64_t vyrObject::object_info(vyrRay *, int request, void *data)
{
    // An unknown request and a refused one both give 0, so the caller cannot tell them apart.
    for (const Entry &entry : kAnswers)
        if (entry.request == request)
            return entry.answer(*this, data);
    return 0;
}

bool vyrObject::bounding_box(vyrVector &low, vyrVector &high)
{
    // These corners are in the space of the object's group; vyr_object_world_bounds adds the
    // groups above.
    return placedBounds(*this, vyr_object_in_group(this), low, high);
}

void vyrObject::set_local_transform(const vyrMatrix &matrix)
{
    // Leaves the stored world transform and its inverse as they were. An object that cannot keep a
    // record is silently left unchanged.
    if (vyrObject_transform *t = placementOf(this))
        t->local_transform = matrix;
}

// A singular transform keeps the zero matrix as its inverse.
void vyrObject::set_transform(const vyrMatrix &matrix)
{
    vyrObject_transform *t = placementOf(this);
    if (!t)
        return;
    // The local transform stays, so the bounds and vyr_object_to_world, which read only that, do
    // not move.
    t->object_to_world = matrix;
    t->world_to_object = matrix;
    if (!t->world_to_object.invert())
        t->world_to_object = vyrMatrix(0.0);
}

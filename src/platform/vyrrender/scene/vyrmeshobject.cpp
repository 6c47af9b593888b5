/*
 * Holds the two geometry objects, one owning triangle arrays and one borrowing another object's
 * geometry through a source pointer. Requests for the mesh interface or the centre made of an
 * instance go on to its source. Both point their transform at a record inside themselves once
 * own_transform runs, and save reports whether that has happened.
 */
#include "vyrrender/scene/vyrmeshobject.h"

#include <algorithm>

#include "vyrrender/scenefile/vyrsceneapi.h"

namespace {

// A singular placement (an object scaled to nothing) is kept; its inverse is
// then the zero matrix.
void appendTransform(vyrObject_transform &t, const vyrMatrix &matrix)
{
    // The left factor applies first, so the new matrix acts after the placement so far. The world
    // transform is then overwritten with the local one, with no parent group in it.
    t.local_transform = t.local_transform * matrix;
    t.object_to_world = t.local_transform;
    t.world_to_object = t.local_transform;
    if (!t.world_to_object.invert())
        t.world_to_object = vyrMatrix(0.0);
}

int saved(const vyrObject &object)
{
    return object.transform ? 1 : 2;
}

} // namespace

void *vyrMesh_object::query_interface(int request)
{
    // The cast picks the second base, which has another address than the object; callers cast the
    // void pointer straight back to vyrMesh_interface.
    return request == 2 ? static_cast<vyrMesh_interface *>(this) : nullptr;
}

bool vyrMesh_object::get_mesh(vyrTrimesh *mesh)
{
    if (!mesh)
        return false;
    // Borrowed pointers, good until a vector changes. 12 position floats give 4 vertices.
    mesh->positions = positions.data();
    mesh->normals = normals.empty() ? nullptr : normals.data();
    mesh->uvs = uvs.empty() ? nullptr : uvs.data();
    mesh->colors = colors.empty() ? nullptr : colors.data();
    mesh->indices = indices.data();
    mesh->vertex_count = uint32_t(positions.size() / 3);
    mesh->normal_count = uint32_t(normals.size() / 3);
    mesh->uv_count = uint32_t(uvs.size() / 2);
    mesh->color_count = uint32_t(colors.size() / 4);
    mesh->triangle_count = uint32_t(indices.size() / 3);
    return true;
}

void vyrMesh_object::get_center(float out[3]) const
{
    out[0] = out[1] = out[2] = 0.f;
    if (positions.size() < 3)
        return;
    // Midpoint of the extremes, not the mean: x values 0, 0 and 4 give 2.
    for (int c = 0; c < 3; ++c) {
        float lo = positions[size_t(c)], hi = lo;
        for (size_t i = size_t(c); i < positions.size(); i += 3) {
            lo = std::min(lo, positions[i]);
            hi = std::max(hi, positions[i]);
        }
        out[c] = 0.5f * (lo + hi);
    }
}

int vyrMesh_object::save(vyrScene_api *writer)
{
    if (!writer)
        return 0;
    vyrTrimesh mesh;
    get_mesh(&mesh);
    writer->mesh(mesh);
    return saved(*this);
}

vyrObject_transform &vyrMesh_object::own_transform()
{
    // Points into the object itself, so a memberwise copy would still refer to the original's
    // record.
    transform = &m_transform;
    return m_transform;
}

void *vyrInstance_object::query_interface(int request)
{
    return source ? source->query_interface(request) : nullptr;
}

void vyrInstance_object::get_center(float out[3]) const
{
    if (source)
        source->get_center(out);
    else
        vyrObject::get_center(out);
}

int vyrInstance_object::save(vyrScene_api *writer)
{
    if (!writer || !source)
        return 0;
    // Only the source's id is written, and the result tells of the instance's own transform, not
    // the source's.
    writer->geometry(source->id);
    return saved(*this);
}

vyrObject_transform &vyrInstance_object::own_transform()
{
    transform = &m_transform;
    return m_transform;
}

bool vyr_object_append_transform(vyrObject *object, const vyrMatrix &matrix)
{
    if (auto *mesh = dynamic_cast<vyrMesh_object *>(object))
        appendTransform(mesh->own_transform(), matrix);
    else if (auto *instance = dynamic_cast<vyrInstance_object *>(object))
        appendTransform(instance->own_transform(), matrix);
    else
        return false;
    return true;
}

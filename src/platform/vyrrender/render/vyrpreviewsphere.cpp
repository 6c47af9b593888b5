/*
 * Builds a unit sphere mesh on demand and keeps, for each scene, a stack of objects to be rendered
 * alone. The sphere fills its vertex and index arrays in prepare, which must run before get_mesh
 * has anything to give. Pushed objects sit in a process-wide table behind one mutex, each wrapped
 * in a small group so that it can be walked like a scene's hierarchy.
 */
#include "vyrrender/render/vyrpreviewsphere.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int kMeshInterface = 2;
constexpr double kPi = 3.14159265358979323846;

// A pushed object seen through a group of its own.
struct Pushed {
    vyrGroup group;
    vyrGroup_item item;
};

struct PushTable {
    std::mutex mutex;
    std::map<const vyrScene *, std::vector<std::unique_ptr<Pushed>>> stacks;
};

PushTable &pushTable()
{
    static PushTable table;
    return table;
}

} // namespace

void *vyrPreview_sphere::query_interface(int request)
{
    // The cast moves the pointer to the second base; a plain `this` turned into void * would name
    // the wrong subobject.
    return request == kMeshInterface ? static_cast<vyrMesh_interface *>(this) : nullptr;
}

void vyrPreview_sphere::prepare(vyrRay *)
{
    if (!m_positions.empty())
        return;
    for (int b = 0; b <= kBands; ++b) {
        const double theta = kPi * b / kBands;
        // The last column repeats the first at phi = 2 pi, so no quad has to wrap: 49 x 97 = 4753
        // vertices.
        for (int s = 0; s <= kSegments; ++s) {
            const double phi = 2 * kPi * s / kSegments;
            m_positions.push_back(float(std::sin(theta) * std::cos(phi)));
            m_positions.push_back(float(std::cos(theta)));
            m_positions.push_back(float(std::sin(theta) * std::sin(phi)));
        }
    }
    const uint32_t row = kSegments + 1;
    for (uint32_t b = 0; b < uint32_t(kBands); ++b) {
        for (uint32_t s = 0; s < uint32_t(kSegments); ++s) {
            const uint32_t a = b * row + s, c = a + row;
            // With b = 1 and s = 2, a is 99 and c is 196, giving 99, 100, 196 and 100, 197, 196.
            // Both wind counterclockwise seen from outside; at the poles one of the two collapses.
            m_indices.insert(m_indices.end(), {a, a + 1, c, a + 1, c + 1, c});
        }
    }
}

bool vyrPreview_sphere::get_mesh(vyrTrimesh *mesh)
{
    if (!mesh || m_positions.empty())
        return false;
    *mesh = vyrTrimesh();
    // The mesh borrows these arrays, so it is valid only while the sphere lives.
    mesh->positions = m_positions.data();
    // On a unit sphere the position is the normal.
    mesh->normals = m_positions.data();
    mesh->vertex_count = mesh->normal_count = uint32_t(m_positions.size() / 3);
    mesh->indices = m_indices.data();
    mesh->triangle_count = uint32_t(m_indices.size() / 3);
    return true;
}

bool vyrPreview_sphere::bounding_box(vyrVector &low, vyrVector &high)
{
    low = {-1, -1, -1};
    high = {1, 1, 1};
    return true;
}

vyrPreview_sphere *vyr_get_sphere(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    void *memory = vyr_malloc(sizeof(vyrPreview_sphere));
    return memory ? new (memory) vyrPreview_sphere() : nullptr;
}

void vyr_push_scene(vyrScene *scene, vyrObject *object)
{
    if (!scene || !object)
        return;
    auto pushed = std::make_unique<Pushed>();
    pushed->item.ref = object;
    pushed->item.kind = VYR_ITEM_OBJECT;
    pushed->item.parent = &pushed->group;
    pushed->group.first_item = &pushed->item;
    PushTable &t = pushTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.stacks[scene].push_back(std::move(pushed));
}

void vyr_pop_scene(vyrScene *scene)
{
    PushTable &t = pushTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto found = t.stacks.find(scene);
    if (found == t.stacks.end())
        return;
    found->second.pop_back();
    // A stack in the table is never empty, which is what lets vyr_pushed_group call back()
    // unchecked.
    if (found->second.empty())
        t.stacks.erase(found);
}

// The lock covers only the lookup; the group returned lives until its own push is popped.
const vyrGroup *vyr_pushed_group(vyrScene *scene)
{
    PushTable &t = pushTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto found = t.stacks.find(scene);
    return found == t.stacks.end() ? nullptr : &found->second.back()->group;
}

// The library's preview sphere and the pushed scene: while an object is
// pushed, the trace world is built from it alone.
#pragma once

#include <vector>

#include "vyrrender/scene/vyrscene.h"

// A unit sphere at the origin, tessellated when it is prepared for a ray.
struct vyrPreview_sphere : vyrObject, vyrMesh_interface {
    // Latitude bands and longitude segments of the tessellation.
    static constexpr int kBands = 48;
    static constexpr int kSegments = 96;

    ~vyrPreview_sphere() override = default;
    void *query_interface(int request) override;
    bool get_mesh(vyrTrimesh *mesh) override;
    bool bounding_box(vyrVector &low, vyrVector &high) override;
    // Builds the mesh once; the ray is the caller's.
    void prepare(vyrRay *ray);

private:
    std::vector<float> m_positions;
    std::vector<uint32_t> m_indices;
};

// A new sphere in vyr_malloc memory: release it with its destructor and
// vyr_free. Null without a scene or memory.
vyrPreview_sphere *vyr_get_sphere(vyrScene *scene);

// Pushes (and pops) the object rendered alone; pushes nest. Null objects are
// ignored. The object stays the caller's.
void vyr_push_scene(vyrScene *scene, vyrObject *object);
void vyr_pop_scene(vyrScene *scene);
// A group holding only the object pushed last, or null when none is.
const vyrGroup *vyr_pushed_group(vyrScene *scene);

// Object info requests of the library's objects (vyrObject::object_info):
// the mesh of a triangle-mesh object and its two rounded-edge values.
#pragma once

#include "vyrrender/scene/vyrscene.h"

enum vyrObject_info : int {
    // data: vyrTrimesh *, filled with a view of the object's arrays (valid
    // until its mesh is replaced). Triangle-mesh objects only.
    VYR_OBJECT_INFO_MESH_GET = 2,
    // data: two floats, the rounded-edge values to keep.
    VYR_OBJECT_INFO_ROUNDED_EDGES_SET = 114,
    // data: two floats, filled with the rounded-edge values.
    VYR_OBJECT_INFO_ROUNDED_EDGES_GET = 115,
    // data: const vyrTrimesh *, copied in as the object's new mesh. Refused
    // (0) for a mesh whose arrays are missing or whose indices leave it.
    VYR_OBJECT_INFO_MESH_SET = 119,
};

// A triangle-mesh object: flag VYR_OBJECT_TRIMESH or the library's own mesh
// objects (vyrmeshobject.h).
bool vyr_object_is_trimesh(const vyrObject *object);

// Placement: where a group sits in its parent (its input transform, then its
// local one), where an object sits in its group (its own local transform;
// identity without), and the two through all the object's groups up to the
// root. The scene's conversion for the tracer places by the same steps.
vyrMatrix vyr_group_in_parent(const vyrGroup *group);
vyrMatrix vyr_object_in_group(const vyrObject *object);
vyrMatrix vyr_object_to_world(const vyrObject *object);
// Corners of the object's geometry placed in the world; false without
// geometry.
bool vyr_object_world_bounds(vyrObject *object, vyrVector &low, vyrVector &high);

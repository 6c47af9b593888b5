// The record object_mesh_get fills and object_mesh_set reads.
#pragma once

#include <cstdint>

#include "vyrrender/math/vyrmath.h"

struct vyrTrimesh;
struct vyrMaterial;
struct vyrObject;

struct vyrRT_object_mesh {
    // Allocates an empty mesh; the destructor frees it.
    vyrRT_object_mesh();
    ~vyrRT_object_mesh();
    vyrRT_object_mesh(const vyrRT_object_mesh &) = delete;
    vyrRT_object_mesh &operator=(const vyrRT_object_mesh &) = delete;

    // The placement kept with the object.
    vyrMatrix transform;
    // A view of the library's arrays after object_mesh_get, valid until the
    // object's mesh is replaced; the mesh object_mesh_set hands over.
    vyrTrimesh *mesh = nullptr;
    vyrMaterial *material = nullptr;
    // The group item's object (the instance itself for an instance).
    vyrObject *object = nullptr;
    // Id of the object that owns the mesh.
    uint32_t mesh_id = 0xFFFFFFFFu;
};

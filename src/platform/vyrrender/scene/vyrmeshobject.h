// Geometry objects: a triangle mesh (kind 0 items) and an instance that
// places another object's mesh (kind 2 items).
#pragma once

#include <cstdint>
#include <vector>

#include "vyrrender/scene/vyrscene.h"

struct vyrMesh_object : vyrObject, vyrMesh_interface {
    vyrMesh_object() = default;
    vyrMesh_object(const vyrMesh_object &) = delete;
    vyrMesh_object &operator=(const vyrMesh_object &) = delete;

    // Three floats per vertex and per normal, two per texture coordinate,
    // four per vertex colour, three vertex indices per triangle.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<float> colors;
    std::vector<uint32_t> indices;

    void *query_interface(int request) override;
    bool get_mesh(vyrTrimesh *mesh) override;
    // Centre of the bounds of the positions (the origin when there are none).
    void get_center(float out[3]) const override;
    // Writes the mesh; 1 when the object has a transform of its own.
    int save(vyrScene_api *writer) override;

    // Gives the object a transform record of its own (identity at first).
    vyrObject_transform &own_transform();

private:
    vyrObject_transform m_transform;
};

struct vyrInstance_object : vyrObject {
    vyrInstance_object() { flags |= VYR_OBJECT_INSTANCE; }
    vyrInstance_object(const vyrInstance_object &) = delete;
    vyrInstance_object &operator=(const vyrInstance_object &) = delete;

    vyrObject *source = nullptr;

    vyrObject *instance_source() override { return source; }
    void *query_interface(int request) override;
    void get_center(float out[3]) const override;
    // Writes the source's id; 0 without a source.
    int save(vyrScene_api *writer) override;

    vyrObject_transform &own_transform();

private:
    vyrObject_transform m_transform;
};

// Appends `matrix` to the local (and object-to-world) transform of an object
// made here, giving it a transform record; false for other objects.
bool vyr_object_append_transform(vyrObject *object, const vyrMatrix &matrix);

// A unit icosahedron mesh: 12 vertices on the unit sphere (each also its
// normal) and 20 triangles. The blocks are vyr_malloc memory owned by the
// record.
#pragma once

#include <cstdint>

struct vyrIcosahedron {
    vyrIcosahedron() = default;
    vyrIcosahedron(const vyrIcosahedron &) = delete;
    vyrIcosahedron &operator=(const vyrIcosahedron &) = delete;
    ~vyrIcosahedron();

    float *vertices = nullptr;     // 12 x 3
    uint32_t *triangles = nullptr; // 20 x 3
    float *normals = nullptr;      // 12 x 3
    uint32_t vertex_count = 0;
    uint32_t triangle_count = 0;
    uint32_t normal_count = 0;
};

// Fills the record (releasing what it held); false when memory runs out,
// which leaves it empty.
bool vyr_icosahedron_init(vyrIcosahedron &ico);

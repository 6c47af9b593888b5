/*
 * Builds a unit icosahedron from constant tables. Corners are normalised onto the unit sphere and
 * stored as both position and normal, while the triangle indices are copied unchanged. Filling and
 * destruction share one release step, so a record can be filled again without leaking its old
 * blocks.
 */
#include "rtapi/geometry/vyricosahedron.h"

#include <cmath>
#include <cstring>

#include "vyrrender/math/vyrmath.h"
#include "vyrrender/core/vyrrender.h"

namespace {

constexpr double kP = 1.6180339887498949; // (1 + sqrt(5)) / 2

constexpr double kVertices[12][3] = {
    {-1, kP, 0}, {1, kP, 0}, {-1, -kP, 0}, {1, -kP, 0},
    {0, -1, kP}, {0, 1, kP}, {0, -1, -kP}, {0, 1, -kP},
    {kP, 0, -1}, {kP, 0, 1}, {-kP, 0, -1}, {-kP, 0, 1},
};

constexpr uint32_t kTriangles[20][3] = {
    {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11},
    {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
    {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9},
    {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1},
};

// Nulling the pointers and counts lets this run again on the same record, as it does when a failed
// fill is later destroyed; vyr_free then receives null.
void release(vyrIcosahedron &ico)
{
    vyr_free(ico.vertices);
    vyr_free(ico.triangles);
    vyr_free(ico.normals);
    ico.vertices = nullptr;
    ico.triangles = nullptr;
    ico.normals = nullptr;
    ico.vertex_count = ico.triangle_count = ico.normal_count = 0;
}

} // namespace

vyrIcosahedron::~vyrIcosahedron()
{
    release(*this);
}

bool vyr_icosahedron_init(vyrIcosahedron &ico)
{
    release(ico);
    ico.vertices = static_cast<float *>(vyr_malloc(sizeof(float) * 36));
    ico.triangles = static_cast<uint32_t *>(vyr_malloc(sizeof kTriangles));
    ico.normals = static_cast<float *>(vyr_malloc(sizeof(float) * 36));
    // Checked together, so a partial failure frees whichever blocks did arrive.
    if (!ico.vertices || !ico.triangles || !ico.normals) {
        release(ico);
        return false;
    }
    for (int i = 0; i < 12; ++i) {
        vyrVector v(kVertices[i][0], kVertices[i][1], kVertices[i][2]);
        // (-1, 1.618, 0) has length 1.902 and becomes (-0.526, 0.851, 0).
        v.normalize();
        for (int c = 0; c < 3; ++c)
            ico.vertices[3 * i + c] = ico.normals[3 * i + c] = float(v[c]);
    }
    std::memcpy(ico.triangles, kTriangles, sizeof kTriangles);
    ico.vertex_count = 12;
    ico.triangle_count = 20;
    ico.normal_count = 12;
    return true;
}

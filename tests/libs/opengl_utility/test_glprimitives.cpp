/*
 * Checks generated meshes without drawing them, by examining their positions, indices and texture
 * coordinates. A table holds the expected draw mode, counts and bounding box for each builder, and
 * one test runs through all of it. The remaining tests cover what counts and bounds can't reveal:
 * closed surfaces, seams, gaps between dashes, latitudes, face numbering and the order of table
 * data.
 */
#include <gtest/gtest.h>

#include "libs/opengl_utility/core/glprimitives.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

using namespace opengl;

namespace {
// One row of expectations. Zero indices means the mesh is drawn straight from its vertices, and lo
// and hi are the bounding box corners in x, y, z order.
struct Expect { const char *name; MeshData (*build)(); int mode; size_t vertices, indices; float lo[3], hi[3]; };

// The table stores builders that take no arguments, so these wrappers fix the parameters. With 18
// points per section and 180 steps, the ring has 181 * 18 = 3258 vertices and 180 * 18 * 6 = 19440
// indices.
MeshData ring() { return ringMesh(0.03f, 1.5f, 18, 180); }
MeshData dashed() { return dashedRingMesh(0.03f, 1.5f, 18, 180); }
MeshData thin() { return tubeMesh(0.02f); }

const Expect kMeshes[] = {
    {"arrow", arrowMesh, GL_TRIANGLES, 46, 174, {-0.15f, 0, -0.15f}, {0.15f, 1.5f, 0.15f}},
    {"thin tube", thin, GL_TRIANGLES, 30, 90, {-0.02f, 0, -0.02f}, {0.02f, 0.5f, 0.02f}},
    {"scale handle", scaleHandleMesh, GL_TRIANGLES, 38, 126, {-0.05f, 0, -0.05f}, {0.05f, 0.65f, 0.05f}},
    {"ring", ring, GL_TRIANGLES, 3258, 19440, {-1.53f, -1.53f, -0.03f}, {1.53f, 1.53f, 0.03f}},
    {"dashed ring", dashed, GL_TRIANGLES, 2592, 15120, {-1.5068f, -1.5068f, -0.03f}, {1.5068f, 1.5068f, 0.03f}},
    {"circle", circleMesh, GL_LINES, 30, 60, {-1, 0, -1}, {1, 0, 1}},
    {"line", lineMesh, GL_LINES, 2, 0, {0, -100, 0}, {0, 100, 0}},
    {"wire cylinder", wireCylinderMesh, GL_LINES, 304, 0, {-1, -1.5f, -1}, {1, 1.5f, 1}},
    {"wire sphere", wireSphereMesh, GL_LINES, 360, 0, {-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f}},
    {"wire box", wireBoxMesh, GL_LINES, 24, 0, {0, 0, 0}, {1, 1, 1}},
    {"box", boxMesh, GL_TRIANGLES, 8, 36, {0, 0, 0}, {1, 1, 1}},
    {"cube", cubeMesh, GL_QUADS, 24, 24, {-1, -1, -1}, {1, 1, 1}},
    {"cylinder", cylinderMesh, GL_QUADS, 92, 180, {-1, -0.5f, -1}, {1, 0.5f, 1}},
    {"sphere", sphereMesh, GL_TRIANGLE_STRIP, 20200, 20200, {-1, -1, -1}, {1, 1, 1}},
    {"sky cube", skyCubeMesh, GL_TRIANGLES, 36, 36, {-10, -10, -10}, {10, 10, 10}},
    {"camera", cameraMesh, GL_TRIANGLES, 102, 600, {-0.1f, -0.29f, 0}, {0.1f, 0.1f, 0.52f}},
    {"detailed camera", detailedCameraMesh, GL_TRIANGLES, 434, 2592, {-0.17f, -0.29f, 0}, {0.17f, 0.17f, 0.52f}},
};
} // namespace

TEST(GLPrimitives, CountsModesAndBoundsMatchTheRecipes)
{
    for (const Expect &e : kMeshes) {
        SCOPED_TRACE(e.name);
        const MeshData d = e.build();
        EXPECT_EQ(d.mode, e.mode);
        EXPECT_EQ(d.vertexCount(), e.vertices);
        EXPECT_EQ(d.indices.size(), e.indices);
        // An index past the end would make the draw read beyond the vertex data. The assertion
        // leaves the whole test at the first bad index, so later rows are not checked.
        for (uint32_t i : d.indices)
            ASSERT_LT(i, d.vertexCount());
        for (int k = 0; k < 3; ++k) {
            float lo = 1e9f, hi = -1e9f;
            for (size_t v = 0; v < d.vertexCount(); ++v) {
                lo = std::min(lo, d.positions[3 * v + k]);
                hi = std::max(hi, d.positions[3 * v + k]);
            }
            // The tolerance is loose enough for rounded table values, yet still separates the full
            // ring's 1.53 extent from the dashed ring's 1.5068.
            EXPECT_NEAR(lo, e.lo[k], 0.011f) << "axis " << k;
            EXPECT_NEAR(hi, e.hi[k], 0.011f) << "axis " << k;
        }
        // Texture coordinates are optional, but a mesh that has them needs one pair per vertex.
        if (!d.uvs.empty()) {
            EXPECT_EQ(d.uvs.size(), 2 * d.vertexCount());
        }
    }
}

TEST(GLPrimitives, ArrowShaftIsClosedAllRound)
{
    const MeshData d = arrowMesh();
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t t = 0; t < d.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            uint32_t a = d.indices[t + k], b = d.indices[t + (k + 1) % 3];
            // Storing the smaller index first makes an edge match whichever way a triangle walks
            // it.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    // Vertices 16 to 30 form a loop of 15. The modulo closes it: k = 14 looks for the edge between
    // 30 and 16, which a builder that forgot to wrap would leave out.
    for (uint32_t k = 0; k < 15; ++k)
        EXPECT_TRUE(edges.count({std::min(16 + k, 16 + (k + 1) % 15), std::max(16 + k, 16 + (k + 1) % 15)}))
            << "gap " << k;
}

TEST(GLPrimitives, RingRepeatsFirstSectionAndDashesLeaveGaps)
{
    const MeshData r = ring();
    // Offset of the first float of section 180, which lies on top of section 0. The largest index,
    // 3257, shows that triangles use this repeated section rather than wrapping back to the start.
    const size_t last = 180 * 18 * 3;
    for (int k = 0; k < 18 * 3; ++k)
        EXPECT_NEAR(r.positions[last + k], r.positions[k], 1e-5f);
    EXPECT_EQ(*std::max_element(r.indices.begin(), r.indices.end()), 180u * 18 + 17);
    // Stored dash c spans sections 36c..36c+35; no triangle crosses a dash.
    const MeshData d = dashed();
    for (size_t t = 0; t < d.indices.size(); t += 3) {
        // Dividing by 18 gives the section and then by 36 the dash: vertex 647 is in section 35,
        // dash 0, while 648 opens section 36, dash 1.
        const uint32_t dash = d.indices[t] / 18 / 36;
        for (int k = 1; k < 3; ++k)
            ASSERT_EQ(d.indices[t + k] / 18 / 36, dash);
    }
}

TEST(GLPrimitives, SkyCubeCarriesFacesInU)
{
    const MeshData d = skyCubeMesh();
    float lo = 1e9f, hi = -1e9f;
    for (size_t v = 0; v < d.vertexCount(); ++v) {
        lo = std::min(lo, d.uvs[2 * v]);
        hi = std::max(hi, d.uvs[2 * v]);
    }
    EXPECT_EQ(lo, 0.f);
    EXPECT_EQ(hi, 11.f);
    // The top face (fifth) starts at s = 1 running down to 0.
    EXPECT_EQ(d.uvs[2 * 24], 7.f);
    // With six vertices per face, the fifth face begins at vertex 24. Its s values of 1 and 0 are
    // stored as 7 and 6, so the face is carried as an offset of 6 added to s.
    EXPECT_EQ(d.uvs[2 * 25], 6.f);
}

TEST(GLPrimitives, WireSphereParallelsSitAtTheirLatitudes)
{
    const MeshData d = wireSphereMesh();
    std::set<int> latitudes;
    for (size_t v = 72 * 2; v < d.vertexCount(); ++v)
        latitudes.insert(int(std::lround(std::asin(d.positions[3 * v + 1] / 1.5f) * 57.29578f)));
    EXPECT_EQ(latitudes, (std::set<int>{-45, -25, 0, 20, 45, 65}));
}

TEST(GLPrimitives, DetailedCameraIsMadeOfClosedSurfaces)
{
    // Every edge borders exactly two triangles, walked in opposite directions.
    const MeshData d = detailedCameraMesh();
    // Counts edges by direction. A count of two means neighbouring triangles wound inconsistently
    // or an extra triangle on the edge; a missing reverse means a hole. Matching is by index, so
    // coincident but separate vertices would also count as a hole.
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t t = 0; t < d.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            ++directed[{d.indices[t + k], d.indices[t + (k + 1) % 3]}];
    for (const auto &[edge, n] : directed) {
        ASSERT_EQ(n, 1) << edge.first << "-" << edge.second;
        ASSERT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

TEST(GLPrimitives, CameraTableOpensWithItsRecordedRows)
{
    const MeshData d = cameraMesh();
    // Pins the start of the data exactly, since swapped rows or reordered triangles could keep the
    // same counts and bounds.
    const float first[4][3] = {{0.03f, -0.102382f, 0.446139f}, {0.03f, -0.1f, 0.425f},
                               {-0.03f, -0.1f, 0.425f}, {0.03f, -0.109408f, 0.466218f}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d.positions[size_t(3 * v + k)], first[v][k], 2e-6f) << "vertex " << v << " axis " << k;
    const std::vector<uint32_t> triangles(d.indices.begin(), d.indices.begin() + 12);
    EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 3, 0, 4, 3, 5, 6, 7, 6, 8}));
}

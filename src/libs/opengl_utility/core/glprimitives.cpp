/*
 * Generates the built-in shapes as plain position, uv and index arrays, without any GL calls. Each
 * public function starts an empty mesh, sets its primitive mode and lets helpers append to it.
 * Indices are absolute within the mesh, so a helper that adds a part needs the vertex count from
 * before its own vertices, either passed in or read at its start. Shapes without indices are drawn
 * in stored order. The simple camera is renumbered as a last step, after which earlier vertex
 * numbers no longer hold.
 */
#include "libs/opengl_utility/core/glprimitives.h"

#include "libs/opengl_utility/core/glinclude.h"
#include "vyrrender/math/vyrmath.h"

#include <array>
#include <cmath>
#include <utility>

namespace opengl {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;

// Corner order and triangles of a box with corners low a and high b.
constexpr int kBoxCorners[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                   {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Two triangles for each face, counterclockwise seen from outside. The first six entries are the
// face at high z.
constexpr uint32_t kBoxTriangles[36] = {0, 1, 2, 2, 3, 0, 3, 2, 6, 6, 7, 3, 7, 6, 5, 5, 4, 7,
                                        4, 5, 1, 1, 0, 4, 4, 0, 3, 3, 7, 4, 1, 5, 6, 6, 2, 1};

// base must equal the vertex count before the call, because the eight corners are appended at the
// end and the table counts them from 0.
void appendBox(MeshData &d, const float lo[3], const float hi[3], uint32_t base)
{
    for (const auto &c : kBoxCorners)
        for (int k = 0; k < 3; ++k)
            d.positions.push_back(c[k] ? hi[k] : lo[k]);
    for (uint32_t i : kBoxTriangles)
        d.indices.push_back(i + base);
}

// Fifteen points around the y axis by repeated rotation; the rounding of
// the repetition is part of the shape.
void appendRing15(MeshData &d, float r, float y)
{
    // The angle is a fifteenth of a turn, 24 degrees. The first point is (0, y, r) and the turn
    // goes from +z towards -x.
    const float c = std::cos(0.41887903f), s = std::sin(0.41887903f);
    float x = 0.f, z = r;
    for (int k = 0; k < 15; ++k) {
        d.positions.insert(d.positions.end(), {x, y, z});
        const float nx = x * c - z * s, nz = x * s + z * c;
        x = nx;
        z = nz;
    }
}

void appendTubeTriangles(MeshData &d, uint32_t top, uint32_t bottom)
{
    for (uint32_t k = 0; k < 15; ++k) {
        // The wrap joins the last point to the first: for k = 14, n is 0. The tube has no caps.
        const uint32_t n = (k + 1) % 15;
        d.indices.insert(d.indices.end(), {top + k, top + n, bottom + k, top + n, bottom + n, bottom + k});
    }
}

void appendRingSection(MeshData &d, float a, float b, int m, int n, int i)
{
    // Sections stand around the z axis, with the ring in the xy plane. Step i = n lands on step 0
    // again, up to rounding.
    const float theta = (kTwoPi / float(n)) * float(i);
    for (int j = 0; j < m; ++j) {
        const float phi = (kTwoPi / float(m)) * float(j);
        // b is the distance from the ring's centre to the tube's centre and a the tube's own
        // radius, so rr runs from b - a to b + a.
        const float rr = std::cos(phi) * a + b;
        d.positions.insert(d.positions.end(), {rr * std::cos(theta), rr * std::sin(theta), std::sin(phi) * a});
    }
}

// Joins stored sections c and c + 1.
void appendRingBand(MeshData &d, int m, int c)
{
    for (int j = 0; j < m; ++j) {
        const uint32_t jn = uint32_t((j + 1) % m), jj = uint32_t(j);
        // c counts sections in the order they were stored, not angle steps; the two differ once a
        // ring has gaps.
        const uint32_t i0 = uint32_t(c * m), i1 = uint32_t((c + 1) * m);
        d.indices.insert(d.indices.end(), {i0 + jj, i1 + jj, i1 + jn, i0 + jj, i1 + jn, i0 + jn});
    }
}

void appendSegment(MeshData &d, float ax, float ay, float az, float bx, float by, float bz)
{
    d.positions.insert(d.positions.end(), {ax, ay, az, bx, by, bz});
}

} // namespace

MeshData arrowMesh()
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    // Vertex 0 is the tip, 1 to 15 the cone's rim, 16 to 30 the top of the shaft and 31 to 45 its
    // foot. The index loops below rely on this order.
    d.positions.insert(d.positions.end(), {0.f, 1.5f, 0.f});
    appendRing15(d, 0.15f, 1.2f);
    appendRing15(d, 0.02f, 1.2f);
    appendRing15(d, 0.02f, 0.f);
    // Fourteen side triangles of the cone; the one after the loop closes it between points 15 and
    // 1.
    for (uint32_t k = 2; k <= 15; ++k)
        d.indices.insert(d.indices.end(), {k - 1, 0, k});
    d.indices.insert(d.indices.end(), {0, 1, 15});
    // A fan from point 1 closes the underside of the cone with 13 triangles.
    for (uint32_t k = 2; k <= 14; ++k)
        d.indices.insert(d.indices.end(), {1, k, k + 1});
    for (uint32_t k = 0; k < 15; ++k) {
        // p is the previous point on the ring; adding 14 instead of subtracting 1 keeps the
        // unsigned value from wrapping below zero, so k = 0 gives 14.
        const uint32_t p = (k + 14) % 15;
        d.indices.insert(d.indices.end(), {16 + p, 16 + k, 31 + p, 16 + k, 31 + k, 31 + p});
    }
    return d;
}

MeshData tubeMesh(float radius)
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    appendRing15(d, radius, 0.5f);
    appendRing15(d, radius, 0.f);
    // The top ring took vertices 0 to 14, so the bottom one starts at 15.
    appendTubeTriangles(d, 0, 15);
    return d;
}

MeshData scaleHandleMesh()
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    appendRing15(d, 0.01f, 0.6f);
    appendRing15(d, 0.01f, 0.f);
    appendTubeTriangles(d, 0, 15);
    const float lo[3] = {-0.05f, 0.55f, -0.05f}, hi[3] = {0.05f, 0.65f, 0.05f};
    // The two rings hold 30 vertices, hence the base. The box, 0.1 on a side, is centred on the
    // top end of the shaft at y = 0.6.
    appendBox(d, lo, hi, 30);
    return d;
}

MeshData ringMesh(float a, float b, int m, int n)
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    // Stores n + 1 sections, the last repeating the first, so that band i can always join sections
    // i and i + 1 without wrapping.
    for (int i = 0; i <= n; ++i)
        appendRingSection(d, a, b, m, n, i);
    for (int i = 0; i < n; ++i)
        appendRingBand(d, m, i);
    return d;
}

MeshData dashedRingMesh(float a, float b, int m, int n)
{
    // First and last angle step of each dash, both included. With n = 180 a step is 2 degrees, so
    // each dash spans 70 degrees and each gap 20.
    constexpr int kDashes[4][2] = {{5, 40}, {50, 85}, {95, 130}, {140, 175}};
    MeshData d;
    d.mode = GL_TRIANGLES;
    int stored = 0;
    for (const auto &dash : kDashes) {
        for (int i = dash[0]; i <= dash[1]; ++i)
            appendRingSection(d, a, b, m, n, i);
        // The first dash stores sections 0 to 35 but joins only bands 0 to 34. Band 35 would
        // bridge the gap to the second dash, which starts at section 36.
        for (int c = stored; c < stored + dash[1] - dash[0]; ++c)
            appendRingBand(d, m, c);
        stored += dash[1] - dash[0] + 1;
    }
    return d;
}

MeshData circleMesh()
{
    MeshData d;
    d.mode = GL_LINES;
    for (int i = 0; i < 30; ++i) {
        const float angle = float(i) / 30.f * kTwoPi;
        d.positions.insert(d.positions.end(), {std::cos(angle), 0.f, std::sin(angle)});
    }
    for (uint32_t i = 0; i < 29; ++i)
        d.indices.insert(d.indices.end(), {i, i + 1});
    // Closes the loop from the last point back to the first.
    d.indices.insert(d.indices.end(), {29, 0});
    return d;
}

MeshData lineMesh()
{
    MeshData d;
    d.mode = GL_LINES;
    // A single segment along y without indices, 200 units long and centred on the origin.
    appendSegment(d, 0.f, -100.f, 0.f, 0.f, 100.f, 0.f);
    return d;
}

MeshData wireCylinderMesh()
{
    MeshData d;
    d.mode = GL_LINES;
    // Both rims have radius 1 and are drawn as 72 chords of 5 degrees.
    for (int deg = 0; deg < 360; deg += 5) {
        const float a = float(deg) * kDegToRad, e = float(deg + 5) * kDegToRad;
        for (float y : {-1.5f, 1.5f})
            appendSegment(d, std::cos(a), y, std::sin(a), std::cos(e), y, std::sin(e));
        // Eight upright lines join the rims, one every 45 degrees.
        if (deg % 45 == 0)
            appendSegment(d, std::cos(a), -1.5f, std::sin(a), std::cos(a), 1.5f, std::sin(a));
    }
    return d;
}

MeshData wireSphereMesh()
{
    MeshData d;
    d.mode = GL_LINES;
    auto point = [&d](int lat, int lon) {
        // l comes out as the latitude in radians and p as the longitude; the sphere's radius is
        // 1.5.
        const float l = float(lat + 90) * kDegToRad - kHalfPi, p = float(lon) * kDegToRad;
        d.positions.insert(d.positions.end(),
                           {1.5f * std::cos(l) * std::cos(p), 1.5f * std::sin(l), 1.5f * std::cos(l) * std::sin(p)});
    };
    // Four meridians at quarter turns. Each segment spans 20 degrees but starts only 10 after the
    // one before, so neighbours overlap. The last runs from 80 to 100 degrees, over the pole to
    // the other side.
    for (int o = 0; o <= 170; o += 10)
        for (int lon = 0; lon <= 270; lon += 90) {
            point(o - 90, lon);
            point(o - 70, lon);
        }
    // Parallels in pairs 20 degrees apart: -45 and -25, 0 and 20, 45 and 65, each made of 18
    // chords.
    for (int o = 45; o <= 135; o += 45)
        for (int lon = 0; lon <= 340; lon += 20) {
            point(o - 90, lon);
            point(o - 90, lon + 20);
            point(o - 70, lon);
            point(o - 70, lon + 20);
        }
    return d;
}

MeshData wireBoxMesh()
{
    // The bits of a corner number are its x, y and z, so corner 5 is (1, 0, 1). The two ends of an
    // edge differ in exactly one bit.
    constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    MeshData d;
    d.mode = GL_LINES;
    for (const auto &e : kEdges)
        for (int k : e)
            d.positions.insert(d.positions.end(), {float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)});
    return d;
}

MeshData boxMesh()
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    appendBox(d, lo, hi, 0);
    // One pair per corner, in the order of the box corners, which works out as (1 - x, y). Corners
    // are shared between faces, so the texture does not vary along z.
    d.uvs = {1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1};
    return d;
}

MeshData cubeMesh()
{
    constexpr float kQuads[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}};
    MeshData d;
    d.mode = GL_QUADS;
    for (const auto &q : kQuads)
        for (const auto &c : q)
            d.positions.insert(d.positions.end(), c, c + 3);
    // No corner is shared between faces, so each of the six can show the whole texture.
    for (int q = 0; q < 6; ++q)
        d.uvs.insert(d.uvs.end(), {0, 0, 1, 0, 1, 1, 0, 1});
    for (uint32_t i = 0; i < 24; ++i)
        d.indices.push_back(i);
    return d;
}

MeshData cylinderMesh()
{
    MeshData d;
    d.mode = GL_QUADS;
    // A 45th of a turn, 8 degrees.
    const float c = std::cos(0.13962634f), s = std::sin(0.13962634f);
    for (float y : {0.5f, -0.5f}) {
        float x = 1.f, z = 0.f;
        // The 46th point repeats the first position with u = 1; sharing vertex 0 instead would run
        // the texture backwards across the last quad.
        for (int k = 0; k < 46; ++k) {
            d.positions.insert(d.positions.end(), {x, y, z});
            d.uvs.insert(d.uvs.end(), {float(k) / 45.f, y > 0 ? 1.f : 0.f});
            const float nx = x * c - z * s, nz = x * s + z * c;
            x = nx;
            z = nz;
        }
    }
    // The upper ring is 0 to 45 and the lower one 46 to 91, so 46 + k lies straight below k. The
    // ends stay open.
    for (uint32_t k = 0; k < 45; ++k)
        d.indices.insert(d.indices.end(), {k, k + 1, 47 + k, 46 + k});
    return d;
}

MeshData sphereMesh()
{
    const double pi = 3.14159265358979323846;
    MeshData d;
    d.mode = GL_TRIANGLE_STRIP;
    // Quarter turns about y, then x, in the render library's convention:
    // (x, y, z) ends at (z, x, y), so the strip's poles lie on the x axis.
    vyrMatrix turn(1.0);
    turn.rotate(0.0, pi / 2, 0.0);
    turn.rotate(pi / 2, 0.0, 0.0);
    auto append = [&d, &turn, pi](double lat, double lon) {
        const double p[3] = {std::cos(lon) * std::cos(lat), std::sin(lon) * std::cos(lat), std::sin(lat)};
        const vyrVector q = turn.transform_pos(vyrVector{p[0], p[1], p[2]});
        d.positions.insert(d.positions.end(), {float(q.x), float(q.y), float(q.z)});
        // The texture coordinates use the point before the turn. The angle term is between 0 and
        // 1, so the fold leaves it as it is: an atan2 of 0 gives u = 0.5.
        const double u = 1.0 - std::fabs(1.0 - (std::atan2(p[2], p[0]) / (2.0 * pi) + 0.5));
        // v runs from 0 at y = 1 to 1 at y = -1, again before the turn.
        const double v = 0.5 - std::asin(p[1]) / pi;
        d.uvs.insert(d.uvs.end(), {float(u), float(v)});
    };
    // One hemisphere, from its equator to the pole in 50 bands. Each band ends at the position
    // where the next begins, so the strip carries on without a restart.
    for (int i = 1; i <= 50; ++i)
        for (int j = 0; j <= 100; ++j) {
            const double phi = j * 2.0 * pi / 100.0;
            append((i - 1) * pi / 100.0, phi);
            append(i * pi / 100.0, phi);
        }
    // The other hemisphere, with latitudes from -pi to -pi/2. There sine and cosine are both
    // negative, so the points are reached from the far side of the circle.
    for (int i = 1; i <= 50; ++i)
        for (int j = 0; j <= 100; ++j) {
            const double phi = j * 2.0 * pi / 100.0;
            append((i / 100.0 - 1.0) * pi, phi);
            append(((i - 1) / 100.0 - 1.0) * pi, phi);
        }
    // 2 hemispheres of 50 bands, each with 101 pairs of vertices: 20200. A change to the loops
    // above must change this count too.
    for (uint32_t i = 0; i < 20200; ++i)
        d.indices.push_back(i);
    return d;
}

MeshData skyCubeMesh()
{
    // Each face has its own unit range of u, such as 0 to 1 or 8 to 9, so u alone tells the faces
    // apart. Texture and shader have to agree with these numbers.
    struct Face { float corners[4][3]; float uv[4][2]; };
    constexpr Face kFaces[6] = {
        {{{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{{-10, -10, 10}, {-10, -10, -10}, {-10, 10, -10}, {-10, 10, 10}}, {{8, 0}, {9, 0}, {9, 1}, {8, 1}}},
        {{{10, -10, -10}, {10, -10, 10}, {10, 10, 10}, {10, 10, -10}}, {{10, 0}, {11, 0}, {11, 1}, {10, 1}}},
        {{{10, -10, 10}, {-10, -10, 10}, {-10, 10, 10}, {10, 10, 10}}, {{2, 0}, {3, 0}, {3, 1}, {2, 1}}},
        {{{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}}, {{7, 1}, {6, 1}, {6, 0}, {7, 0}}},
        {{{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}}, {{5, 0}, {4, 0}, {4, 1}, {5, 1}}}};
    // Splits the four corners into triangles 0-1-2 and 0-2-3. Nothing is shared, so six faces give
    // the 36 vertices indexed below.
    constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    MeshData d;
    d.mode = GL_TRIANGLES;
    for (const Face &f : kFaces)
        for (int k : kOrder) {
            d.positions.insert(d.positions.end(), f.corners[k], f.corners[k] + 3);
            d.uvs.insert(d.uvs.end(), f.uv[k], f.uv[k] + 2);
        }
    for (uint32_t i = 0; i < 36; ++i)
        d.indices.push_back(i);
    return d;
}

namespace {

// A quad a-b-c-d seen from both sides.
void appendDoubleQuad(MeshData &d, uint32_t a, uint32_t b, uint32_t c, uint32_t e)
{
    // The last two triangles are the first two with reversed winding, so the quad survives
    // back-face culling from either side. e is the fourth corner, since d names the mesh.
    d.indices.insert(d.indices.end(), {a, b, c, c, e, a, a, c, b, c, a, e});
}

// Reel band: one vertex pair (x = +-0.03) per arc point; angles from +y
// towards +z about the centre (y, z).
void appendReel(MeshData &d, float cy, float cz, const std::vector<float> &degrees)
{
    // Read before anything is appended; every index of the band counts from here.
    const uint32_t base = uint32_t(d.vertexCount());
    // Needs at least two angles. n angles give n - 1 steps, and the unsigned subtraction below
    // would wrap for an empty list.
    for (float deg : degrees) {
        const float a = deg * kDegToRad;
        const float y = cy + 0.095f * std::cos(a), z = cz + 0.095f * std::sin(a);
        d.positions.insert(d.positions.end(), {0.03f, y, z, -0.03f, y, z});
    }
    // Each step k splits along Pk- to Pk+1+: first (Pk+1+, Pk+, Pk-) of
    // every step, then (Pk+1+, Pk-, Pk+1-), then both again from behind. The
    // table records the third step's first triangle from Pk+.
    const uint32_t steps = uint32_t(degrees.size()) - 1;
    std::vector<uint32_t> front, back;
    for (uint32_t k = 0; k < steps; ++k) {
        const uint32_t plus = base + 2 * k, minus = plus + 1, nextPlus = plus + 2;
        // Both forms have the same winding and differ only in their starting vertex. That still
        // matters: the later renumbering follows first use, so here the minus vertex gets its
        // number before the next plus vertex.
        if (k == 2)
            front.insert(front.end(), {plus, minus, nextPlus});
        else
            front.insert(front.end(), {nextPlus, plus, minus});
    }
    for (uint32_t k = 0; k < steps; ++k) {
        const uint32_t minus = base + 2 * k + 1, nextPlus = minus + 1, nextMinus = minus + 2;
        front.insert(front.end(), {nextPlus, minus, nextMinus});
    }
    // Swapping the last two corners reverses the winding for the rear side.
    for (size_t t = 0; t < front.size(); t += 3)
        back.insert(back.end(), {front[t], front[t + 2], front[t + 1]});
    d.indices.insert(d.indices.end(), front.begin(), front.end());
    d.indices.insert(d.indices.end(), back.begin(), back.end());
}

// Vertices renumbered in the order the triangles first use them.
void renumberByFirstUse(MeshData &d)
{
    constexpr uint32_t kUnset = ~0u;
    std::vector<uint32_t> number(d.vertexCount(), kUnset);
    std::vector<float> positions;
    positions.reserve(d.positions.size());
    auto take = [&](uint32_t old) {
        number[old] = uint32_t(positions.size() / 3);
        positions.insert(positions.end(), d.positions.begin() + 3 * old, d.positions.begin() + 3 * old + 3);
    };
    // Indices are rewritten in place through the reference: 5, 2, 5 becomes 0, 1, 0, with old
    // vertex 5 moved to the front.
    for (uint32_t &i : d.indices) {
        if (number[i] == kUnset)
            take(i);
        i = number[i];
    }
    // Vertices no triangle uses go to the end, so the vertex count stays the same. Only positions
    // are moved, so the mesh must have no uvs.
    for (uint32_t old = 0; old < number.size(); ++old)
        if (number[old] == kUnset)
            take(old);
    d.positions = std::move(positions);
}

// Sides of a square prism from z0 (half size h0) to z1 (half size h1);
// the caps are the caller's.
uint32_t appendSquarePrism(MeshData &d, float z0, float h0, float z1, float h1)
{
    // Returned so that the caller can add caps: base to base + 3 is the square at z0, base + 4 to
    // base + 7 the one at z1.
    const uint32_t base = uint32_t(d.vertexCount());
    constexpr float kSquare[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &[z, h] : {std::pair<float, float>{z0, h0}, std::pair<float, float>{z1, h1}})
        for (const auto &c : kSquare)
            d.positions.insert(d.positions.end(), {c[0] * h, c[1] * h, z});
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t n = (k + 1) % 4;
        appendDoubleQuad(d, base + k, base + n, base + 4 + n, base + 4 + k);
    }
    return base;
}

// The body box of both cameras.
constexpr float kCameraBodyLo[3] = {-0.0875f, -0.1f, 0.16f}, kCameraBodyHi[3] = {0.0875f, 0.1f, 0.5f};

// A closed tube swept by turning a closed profile of (a, b) points through
// `segments` steps; place(a, b, angle) gives the position. Each profile edge
// and step is one quad of two triangles.
template <typename Place>
void appendSwept(MeshData &d, const float (*profile)[2], int points, int segments, Place place)
{
    const uint32_t base = uint32_t(d.vertexCount()), p = uint32_t(points);
    for (int k = 0; k < segments; ++k) {
        const float angle = float(k) * (kTwoPi / float(segments));
        for (int i = 0; i < points; ++i) {
            const std::array<float, 3> v = place(profile[i][0], profile[i][1], angle);
            d.positions.insert(d.positions.end(), v.begin(), v.end());
        }
    }
    for (uint32_t k = 0; k < uint32_t(segments); ++k) {
        // Steps and profile points both wrap, so the sweep closes on its first section and needs
        // no repeated seam vertices.
        const uint32_t kn = (k + 1) % uint32_t(segments);
        for (uint32_t i = 0; i < p; ++i) {
            const uint32_t in = (i + 1) % p;
            const uint32_t a = base + k * p + i, b = base + k * p + in, c = base + kn * p + in, e = base + kn * p + i;
            d.indices.insert(d.indices.end(), {a, b, c, c, e, a});
        }
    }
}

} // namespace

MeshData cameraMesh()
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    // Rear reel: 0 to 90 degrees in 7 steps, then to 238.2 in 11.
    std::vector<float> rear, front;
    // Eight angles, ending at exactly 90. The next loop starts at 1 so that 90 is not stored
    // twice, which makes 19 angles in all.
    for (int k = 0; k <= 7; ++k)
        rear.push_back(90.f * float(k) / 7.f);
    for (int k = 1; k <= 11; ++k)
        rear.push_back(90.f + (238.2f - 90.f) * float(k) / 11.f);
    for (int k = 0; k <= 17; ++k)
        front.push_back(121.8f + (360.f - 121.8f) * float(k) / 17.f);
    appendReel(d, -0.195f, 0.425f, rear);
    // Reel vertices come in pairs, +x first, so this is the +x vertex of the last pair and rearEnd
    // + 1 its partner.
    const uint32_t rearEnd = uint32_t(d.vertexCount()) - 2;
    const uint32_t frontStart = uint32_t(d.vertexCount());
    appendReel(d, -0.195f, 0.235f, front);
    appendBox(d, kCameraBodyLo, kCameraBodyHi, uint32_t(d.vertexCount()));
    // The lens: frustum with a closed front, then the prism to the body.
    const uint32_t lens = appendSquarePrism(d, 0.f, 0.1f, 0.1072f, 0.05f);
    // Closes the wide end at z = 0. The narrow end stays open, as the next prism continues from
    // there.
    appendDoubleQuad(d, lens, lens + 1, lens + 2, lens + 3);
    appendSquarePrism(d, 0.1072f, 0.05f, 0.16f, 0.05f);
    // The reel ends join the body face at z = 0.33.
    const uint32_t j = uint32_t(d.vertexCount());
    d.positions.insert(d.positions.end(), {0.03f, -0.245f, 0.33f, -0.03f, -0.245f, 0.33f,
                                           0.03f, -0.1f, 0.33f, -0.03f, -0.1f, 0.33f});
    // The rear reel ends near z = 0.344 and the front one starts near 0.316, both at y of about
    // -0.245. Two strips meet at the pair j halfway between, and a third runs from there up to the
    // body's underside.
    appendDoubleQuad(d, rearEnd, j, j + 1, rearEnd + 1);
    appendDoubleQuad(d, j, frontStart, frontStart + 1, j + 1);
    appendDoubleQuad(d, j, j + 2, j + 3, j + 1);
    // Has to come last: rearEnd, frontStart, lens and j refer to the old numbering.
    renumberByFirstUse(d);
    return d;
}

MeshData detailedCameraMesh()
{
    MeshData d;
    d.mode = GL_TRIANGLES;
    appendBox(d, kCameraBodyLo, kCameraBodyHi, 0);
    // A hollow round lens about the z axis, profile (radius, z): the outer
    // cone from the front rim, the barrel into the body, then back inside.
    constexpr float kLens[7][2] = {{0.17f, 0.f},     {0.09f, 0.1072f},  {0.06f, 0.1072f}, {0.06f, 0.16f},
                                   {0.045f, 0.16f},  {0.045f, 0.1072f}, {0.15f, 0.f}};
    // Turns the profile about z in 38 steps, giving 266 vertices.
    appendSwept(d, kLens, 7, 38, [](float r, float z, float a) {
        return std::array<float, 3>{r * std::cos(a), r * std::sin(a), z};
    });
    // Two reels with a hub hole, turning about x under the body; profile
    // (x, radius), angles from -y towards +z.
    constexpr float kReel[4][2] = {{0.03f, 0.095f}, {-0.03f, 0.095f}, {-0.03f, 0.03f}, {0.03f, 0.03f}};
    // Same hub centres as the reels of the simpler camera. At angle 0 a point lies at y = -0.195 -
    // r, straight below its hub.
    for (float cz : {0.425f, 0.235f})
        appendSwept(d, kReel, 4, 20, [cz](float x, float r, float a) {
            return std::array<float, 3>{x, -0.195f - r * std::cos(a), cz + r * std::sin(a)};
        });
    return d;
}

} // namespace opengl

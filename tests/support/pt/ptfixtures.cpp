/*
 * Builds meshes, sky images, cameras and transforms in code and assembles them into two complete
 * scenes, so no asset files are needed. The mesh makers append positions, normals and uvs in step
 * and then index them as triangles, wound counter-clockwise seen from the side the normals point
 * to. The scene functions put the meshes and materials into lists, and the instances refer to them
 * by index, so the order of those lists matters.
 */
#include "support/pt/ptfixtures.h"

#include <algorithm>
#include <cmath>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt::fixtures {

namespace {

vyrVectorf vf(const Vec3 &v) { return {v.x, v.y, v.z}; }

void addQuad(Mesh &m, const Vec3 &origin, const Vec3 &du, const Vec3 &dv)
{
    // Indices start at the current vertex count, so quads can be added one after another: with 4
    // vertices present, the new ones are 4, 5, 6, 4, 6, 7. The edges must not be parallel, or
    // their cross product gives no normal.
    const uint32_t base = uint32_t(m.positions.size());
    const Vec3 n = normalize(cross(du, dv));
    const Vec3 corners[4] = {origin, origin + du, origin + du + dv, origin + dv};
    const Uv uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(vf(corners[i]));
        m.normals.push_back(vf(n));
        m.uvs.push_back(uvs[i]);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Counter-clockwise seen from outside for an outward-facing grid.
void addGridIndices(Mesh &m, int columns, int rows)
{
    // A row has one vertex more than it has cells. With 3 columns the stride is 4, and the first
    // cell gives 0, 4, 1 and 1, 4, 5.
    const uint32_t stride = uint32_t(columns + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const uint32_t a = r * stride + c, b = a + 1, d = a + stride, e = d + 1;
            m.indices.insert(m.indices.end(), {a, d, b, b, d, e});
        }
}

}  // namespace

Mesh makeBox(float size)
{
    // Faces share no vertices, 24 in all, so each keeps its own flat normal and the edges stay
    // sharp.
    const float h = 0.5f * size;
    Mesh m;
    // One quad per face: origin corner and two edges whose cross product
    // points outwards.
    addQuad(m, {-h, -h, h}, {size, 0, 0}, {0, size, 0});    // +z
    addQuad(m, {h, -h, -h}, {-size, 0, 0}, {0, size, 0});   // -z
    addQuad(m, {h, -h, h}, {0, 0, -size}, {0, size, 0});    // +x
    addQuad(m, {-h, -h, -h}, {0, 0, size}, {0, size, 0});   // -x
    addQuad(m, {-h, h, h}, {size, 0, 0}, {0, 0, -size});    // +y
    addQuad(m, {-h, -h, -h}, {size, 0, 0}, {0, 0, size});   // -y
    return m;
}

Mesh makePlane(float halfSize)
{
    Mesh m;
    // The edges run along +x and -z, whose cross product is +y, so the plane lies at y = 0 and
    // faces up.
    addQuad(m, {-halfSize, 0, halfSize}, {2 * halfSize, 0, 0}, {0, 0, -2 * halfSize});
    return m;
}

Mesh makeSphere(float radius, int segments, int rings)
{
    Mesh m;
    // Fewer than 3 segments or 2 rings would enclose no volume.
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    for (int r = 0; r <= rings; ++r) {
        const float theta = kPi * float(r) / float(rings);
        // The last column repeats the first position with u = 1 instead of 0, so the texture does
        // not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.f * kPi * float(s) / float(segments);
            // The minus on z makes the columns advance the way addGridIndices expects; without it
            // the triangles would face inwards.
            const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi));
            m.positions.push_back(vf(n * radius));
            m.normals.push_back(vf(n));
            m.uvs.push_back({float(s) / float(segments), float(r) / float(rings)});
        }
    }
    addGridIndices(m, segments, rings);
    return m;
}

Mesh makeTorusKnot(float radius, float tube, int tubular, int radial, int p, int q)
{
    // u runs through p full turns while qu runs through q, so the curve ends where it began. p
    // must not be 0.
    auto curve = [&](float u) {
        const float qu = float(q) / float(p) * u;
        const float cs = std::cos(qu);
        return Vec3(radius * (2.f + cs) * 0.5f * std::cos(u), radius * (2.f + cs) * 0.5f * std::sin(u),
                    radius * std::sin(qu) * 0.5f);
    };
    Mesh m;
    for (int i = 0; i <= tubular; ++i) {
        const float u = float(i) / float(tubular) * float(p) * 2.f * kPi;
        // A second point slightly further on gives the tangent by difference. b and n are then
        // unit vectors at right angles to it and to each other, so off always has the length tube.
        const Vec3 p1 = curve(u), p2 = curve(u + 0.01f);
        const Vec3 t = p2 - p1;
        const Vec3 b = normalize(cross(t, p2 + p1));
        const Vec3 n = normalize(cross(b, t));
        for (int j = 0; j <= radial; ++j) {
            const float v = float(j) / float(radial) * 2.f * kPi;
            const Vec3 off = n * (-tube * std::cos(v)) + b * (tube * std::sin(v));
            m.positions.push_back(vf(p1 + off));
            m.normals.push_back(vf(normalize(off)));
            m.uvs.push_back({float(i) / float(tubular), float(j) / float(radial)});
        }
    }
    // Rows run along the tube, columns around it.
    const uint32_t stride = uint32_t(radial + 1);
    for (int i = 1; i <= tubular; ++i)
        for (int j = 1; j <= radial; ++j) {
            // With 50 radial steps the stride is 51, and the first cell gives 0, 51, 1 and 51, 52,
            // 1.
            const uint32_t a = stride * (i - 1) + (j - 1), b = stride * i + (j - 1);
            const uint32_t c = stride * i + j, d = stride * (i - 1) + j;
            m.indices.insert(m.indices.end(), {a, b, d, b, c, d});
        }
    return m;
}

Environment makeSky(int width, int height, bool withSun)
{
    Environment env;
    env.width = width;
    env.height = height;
    env.rgb.resize(size_t(width) * height * 3);
    const Vec3 sunDir = normalize(Vec3(-0.3f, 0.6f, -0.6f));
    // Both directions have unit length, so their dot product is the cosine of the angle between
    // them; a larger value means closer than 2.5 degrees to the sun.
    const float sunCos = std::cos(2.5f * kPi / 180.f);
    const Vec3 zenith(0.15f, 0.3f, 0.8f), horizon(0.8f, 0.8f, 0.85f), ground(0.2f, 0.18f, 0.16f);
    for (int y = 0; y < height; ++y) {
        // Sampling at pixel centres keeps theta off the poles. The middle of the image looks along
        // -z.
        const float theta = kPi * (y + 0.5f) / height;
        for (int x = 0; x < width; ++x) {
            const float phi = 2.f * kPi * (x + 0.5f) / width - kPi;
            const Vec3 d(std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi));
            Vec3 c;
            if (d.y >= 0) {
                // The square root makes the horizon colour fade quickly: at d.y = 0.25 the mix is
                // already half zenith.
                const float t = std::pow(d.y, 0.5f);
                c = horizon * (1.f - t) + zenith * t;
            } else {
                c = ground;
            }
            // In the 256 x 128 sky pixels are about 1.4 degrees apart, so the cone covers several;
            // in a much coarser image it could fall between the centres.
            if (withSun && dot(d, sunDir) > sunCos)
                c = Vec3(400.f, 380.f, 340.f);
            float *px = &env.rgb[(size_t(y) * width + x) * 3];
            px[0] = c.x;
            px[1] = c.y;
            px[2] = c.z;
        }
    }
    return env;
}

Camera lookAt(const vyrVector &eye, const vyrVector &target, float fovY)
{
    const Vec3 e(eye), t(target);
    // z points from the target back to the eye, so the camera looks along its own -z. Looking
    // straight up or down makes the cross product with (0, 1, 0) vanish and leaves no x axis.
    const Vec3 z = normalize(e - t);
    const Vec3 x = normalize(cross(Vec3(0, 1, 0), z));
    const Vec3 y = cross(z, x);
    // The axes fill the first three rows and the eye position the last one.
    const double m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, e.x, e.y, e.z, 1};
    Camera cam;
    cam.cameraToWorld = vyrMatrix(m);
    cam.fovY = fovY;
    return cam;
}

vyrMatrix translation(double x, double y, double z)
{
    vyrMatrix m;
    m.translate(x, y, z);
    return m;
}

vyrMatrix turnThenMove(double degreesY, double x, double y, double z)
{
    vyrMatrix m;
    // The scenes below move only along y, the axis of the turn, so for them the order of these two
    // steps makes no difference.
    m.rotate_deg(0, degreesY, 0);
    m.translate(x, y, z);
    return m;
}

SceneDesc cubeScene()
{
    SceneDesc s;
    s.meshes = {makeBox(1.f), makePlane(6.f)};
    Material ground;
    ground.baseColor = vyrColor(0.6f);
    ground.roughness = 0.8f;
    ground.specularWeight = 0.3f;
    Material red;
    red.baseColor = vyrColor(0.8f, 0.08f, 0.06f);
    red.roughness = 0.3f;
    s.materials = {ground, red};
    // The plane, mesh 1, takes the ground material 0, and the box, mesh 0, takes red. The unit
    // cube is raised by half its size to rest on the plane.
    s.instances = {{1, 0, vyrMatrix()}, {0, 1, turnThenMove(30, 0, 0.5, 0)}};
    s.environment = makeSky(256, 128, true);
    s.camera = lookAt({2.6, 2.0, 3.4}, {0, 0.4, 0}, 40.f);
    return s;
}

SceneDesc productScene()
{
    SceneDesc s;
    // The knot alone has 1000 x 50 x 2 = 100000 triangles.
    s.meshes = {makeTorusKnot(1.f, 0.3f, 1000, 50), makePlane(8.f)};
    Material ground;
    ground.baseColor = vyrColor(0.55f);
    ground.roughness = 0.7f;
    ground.specularWeight = 0.3f;
    Material lacquer;
    lacquer.baseColor = vyrColor(0.1f, 0.25f, 0.7f);
    lacquer.roughness = 0.25f;
    s.materials = {ground, lacquer};
    // The knot reaches at most 1.5 + 0.3 = 1.8 below its centre, so a lift of 1.9 keeps it clear
    // of the plane.
    s.instances = {{1, 0, vyrMatrix()}, {0, 1, turnThenMove(20, 0, 1.9, 0)}};
    // This sky has no sun painted in; the directional light below takes its place.
    s.environment = makeSky(256, 128, false);
    Light sun;
    sun.type = LightType::Directional;
    sun.direction = vyrVector(-0.5, -0.7, -0.4);
    sun.color = vyrColor(1.f, 0.95f, 0.85f);
    sun.intensity = 3.f;
    sun.angle = 1.f;
    s.lights = {sun};
    s.camera = lookAt({0, 2.4, 6.5}, {0, 1.5, 0}, 45.f);
    return s;
}

}  // namespace vyr::pt::fixtures

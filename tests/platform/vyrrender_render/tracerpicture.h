// Scene text through the parser, the conversion to the path tracer and
// its renderer, and the picture that comes out: the fixtures the picture
// tests of the conversion share.
#pragma once

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/pt/ptscene.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace tracerpicture {

struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    vyrScene *scene;
};

struct Picture {
    int size = 0;
    std::vector<float> rgba;
    vyr::pt::Camera camera;
    vyrColor at(int x, int y) const
    {
        const float *p = &rgba[size_t(4 * (y * size + x))];
        return vyrColor(p[0], p[1], p[2]);
    }
    float grey(int x, int y) const
    {
        const vyrColor c = at(x, y);
        return (c.r + c.g + c.b) / 3.f;
    }
};

// `edit`, where given, changes the parsed scene before it is converted
// (values the scene text cannot hold).
inline Picture render(const std::string &text, int size, int passes, uint32_t seed = 5,
               const std::function<void(vyrScene *)> &edit = {})
{
    Scene scene;
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_text(scene.scene, text, error)) << error;
    if (edit)
        edit(scene.scene);
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    settings.seed = seed;
    vyr::pt::Renderer renderer(settings);
    renderer.setResolution(size, size);
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, size, size);
    renderer.setScene(desc);
    for (int pass = 0; pass < passes; ++pass)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    Picture p;
    p.size = size;
    p.rgba.assign(frame.rgba.begin(), frame.rgba.end());
    p.rgba.resize(size_t(4 * size * size));
    p.camera = desc.camera;
    return p;
}

inline std::string meshText(const vyr::pt::Mesh &mesh)
{
    std::ostringstream out;
    out << "  mesh {\n    positions " << mesh.positions.size() << " (\n";
    for (const auto &p : mesh.positions)
        out << "      " << p.x << " " << p.y << " " << p.z << "\n";
    out << "    )\n";
    if (!mesh.normals.empty()) {
        out << "    normals " << mesh.normals.size() << " (\n";
        for (const auto &n : mesh.normals)
            out << "      " << n.x << " " << n.y << " " << n.z << "\n";
        out << "    )\n";
    }
    if (!mesh.uvs.empty()) {
        out << "    uvs " << mesh.uvs.size() << " (\n";
        for (const auto &t : mesh.uvs)
            out << "      " << t.u << " " << t.v << "\n";
        out << "    )\n";
    }
    if (!mesh.colors.empty()) {
        out << "    colors " << mesh.colors.size() << " (\n";
        for (const auto &c : mesh.colors)
            out << "      " << c.x << " " << c.y << " " << c.z << " " << c.w << "\n";
        out << "    )\n";
    }
    out << "    triangles " << mesh.indices.size() / 3 << " (\n";
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        out << "      " << mesh.indices[i] << " " << mesh.indices[i + 1] << " " << mesh.indices[i + 2] << "\n";
    out << "    )\n  }\n";
    return out.str();
}

// Positions moved and turned about +y by `degrees`.
inline vyr::pt::Mesh placed(vyr::pt::Mesh mesh, double degrees, double z)
{
    const double c = std::cos(degrees * M_PI / 180.0), s = std::sin(degrees * M_PI / 180.0);
    for (auto &p : mesh.positions)
        p = vyrVectorf(float(c * p.x + s * p.z), p.y, float(-s * p.x + c * p.z + z));
    for (auto &n : mesh.normals)
        n = vyrVectorf(float(c * n.x + s * n.z), n.y, float(-s * n.x + c * n.z));
    return mesh;
}

// A square facing +z, one-sided.
inline vyr::pt::Mesh square(float side)
{
    vyr::pt::Mesh quad;
    const float h = side / 2;
    quad.positions = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    quad.normals.assign(4, vyrVectorf(0, 0, 1));
    quad.indices = {0, 1, 2, 0, 2, 3};
    return quad;
}

// Shader 1 on the first object, a black wall behind on the second (what
// passes straight through meets it, what a front turned by 60 degrees
// reflects passes it by), in a white furnace seen along -z through a
// narrow lens.
inline std::string furnaceScene(const std::string &shader, const vyr::pt::Mesh &front, bool wall)
{
    std::string text = "//---tovrin:oss:010---\n" + shader +
                       "shader \"vyr_diffuse\" 3 {\n  diffuse rgb(0, 0, 0)\n}\n"
                       "material \"Front\" {\n  slot 0 @1\n  id 0\n}\n"
                       "material \"Wall\" {\n  slot 0 @3\n  id 1\n}\n"
                       "object \"Front\" visible {\n" +
                       meshText(front) + "  material_ref 0\n}\n";
    if (wall)
        text += "object \"Wall\" visible {\n" + meshText(placed(square(6.f), 0, -12)) + "  material_ref 1\n}\n";
    return text +
           "camera \"Camera 1\" {\n  fov 10.0\n  nested {\n    shader \"rtrt_environment\" 2 {\n      color "
           "rgb(1, 1, 1)\n      ground_shadows false\n    }\n  }\n  \"reflection map\" @2\n}\n";
}

// Mean over the middle 8 x 8 pixels.
inline vyrColor middle(const Picture &p)
{
    vyrColor sum(0.f);
    for (int y = p.size / 2 - 4; y < p.size / 2 + 4; ++y)
        for (int x = p.size / 2 - 4; x < p.size / 2 + 4; ++x)
            sum = sum + p.at(x, y);
    return sum * (1.f / 64.f);
}

// A UV sphere of radius 1 with its normals, u round +y from +z, v up.
inline vyr::pt::Mesh sphereMesh(int segments, int rings)
{
    vyr::pt::Mesh m;
    for (int r = 0; r <= rings; ++r) {
        const float lat = 3.1415927f * (float(r) / float(rings) - 0.5f);
        for (int s = 0; s <= segments; ++s) {
            const float lon = 6.2831853f * float(s) / float(segments);
            const vyrVectorf p(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
            m.positions.push_back(p);
            m.normals.push_back(p);
            m.uvs.push_back({float(s) / float(segments), float(r) / float(rings)});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments + 1),
                           d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

}  // namespace tracerpicture

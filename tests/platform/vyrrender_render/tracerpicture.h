// Scene text through the parser, the conversion to the path tracer and
// its renderer, and the picture that comes out: the fixtures the picture
// tests of the conversion share.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/ptrenderer.h"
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
    out << "    triangles " << mesh.indices.size() / 3 << " (\n";
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        out << "      " << mesh.indices[i] << " " << mesh.indices[i + 1] << " " << mesh.indices[i + 2] << "\n";
    out << "    )\n  }\n";
    return out.str();
}

}  // namespace tracerpicture

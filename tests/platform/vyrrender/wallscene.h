// What the light tests share: a scene they own, the grey wall before a
// camera against black that they light, and a still render of scene text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace vyrrendertest {

struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    vyrScene *scene;
};

// A grey wall at z = -5 seen by a camera at the origin with the vertical
// field `fov` (degrees, as written in the file) against black.
inline std::string greyWallScene(const char *fov)
{
    return std::string("//---tovrin:oss:010---\n"
                       "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.5, 0.5, 0.5)\n  specular 0\n  roughness 1\n}\n"
                       "material \"Grey\" {\n  slot 0 @1\n  id 0\n}\n"
                       "object \"Wall\" visible {\n  mesh {\n    positions 4 (\n      -10 -10 -5\n      10 -10 -5\n"
                       "      10 10 -5\n      -10 10 -5\n    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n"
                       "  }\n  material_ref 0\n}\n"
                       "camera \"Camera 1\" {\n  fov ") +
           fov +
           "\n  nested {\n"
           "    shader \"rtrt_environment\" 2 {\n      color rgb(0, 0, 0)\n    }\n  }\n"
           "  \"reflection map\" @2\n}\n";
}

// `passes` passes of a size x size still render of `text`.
inline vyr::pt::FloatFrame renderText(const std::string &text, int size, int passes, uint32_t seed)
{
    Scene scene;
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_text(scene.scene, text, error)) << error;
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    settings.seed = seed;
    vyr::pt::Renderer renderer(settings);
    renderer.setResolution(size, size);
    renderer.setScene(vyr_scene_to_pt(scene.scene, size, size));
    for (int pass = 0; pass < passes; ++pass)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    EXPECT_EQ(frame.rgba.size(), size_t(4 * size * size));
    frame.rgba.resize(size_t(4 * size * size));
    return frame;
}

} // namespace vyrrendertest

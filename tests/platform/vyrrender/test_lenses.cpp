// Camera lenses: the lens shader definitions and their settings requests,
// the camera's placement and lens in the tracer's scene, the
// equirectangular projection and depth of field in a rendered frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vyrrender/pt/ptcamera.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/vyrrenderers.h"
#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrsceneparser.h"
#include "vyrrender/vyrscenetopt.h"
#include "vyrrender/vyrscenetopt_parts.h"
#include "vyrrender/vyrshader.h"
#include "vyrrender/vyrshaderdef.h"
#include "vyrrender/vyrshaderinfo.h"

namespace {

struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    operator vyrScene *() const { return scene; }
    vyrScene *scene;
};

struct ShaderPtr {
    explicit ShaderPtr(const char *definition) : shader(vyr_shader_create(vyr_shader_definition_find(definition))) {}
    ~ShaderPtr() { vyr_shader_delete(shader); }
    ShaderPtr(const ShaderPtr &) = delete;
    ShaderPtr &operator=(const ShaderPtr &) = delete;
    vyrShader *shader;
};

float floatParam(vyrShader *shader, const char *name)
{
    return *static_cast<const float *>(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name)));
}

TEST(LensCatalogue, EveryLensHasItsParametersWithHelp)
{
    const struct {
        const char *definition;
        std::vector<const char *> parameters;
    } lenses[] = {
        {"rtrt_dof_effect", {"focal_dist", "focal_length", "fstop", "meter_scale"}},
        {"lens_hdri", {"rotation"}},
        {"pixel_buffer", {"gain", "gamma", "depth_buffer", "normal_buffer", "diffuse_buffer", "direct_lighting_buffer",
                          "indirect_lighting_buffer", "caustics_buffer", "reflection_buffer", "refraction_buffer",
                          "shadow_buffer", "occlusion_buffer", "label_buffer", "clown_material", "clown_object",
                          "normal_camera_space", "clown_labels"}},
    };
    for (const auto &lens : lenses) {
        const vyrShader_definition *definition = vyr_shader_definition_find(lens.definition);
        ASSERT_NE(definition, nullptr) << lens.definition;
        int count = 0;
        for (const char *name : lens.parameters) {
            if (!name)
                continue;
            ++count;
            ShaderPtr shader(lens.definition);
            const char *help = vyr_shader_parameter_help(shader.shader, name);
            ASSERT_NE(help, nullptr) << lens.definition << "." << name;
            EXPECT_GT(std::string(help).size(), 10u) << lens.definition << "." << name;
        }
        EXPECT_EQ(definition->parameter_count, count) << lens.definition;
    }
}

TEST(LensCatalogue, DepthOfFieldSettingsGoInAndOutInMillimetres)
{
    ShaderPtr lens("rtrt_dof_effect");
    vyrLens_settings in;
    in.fstop = 2.8f;
    in.focus_distance = 3.5f;
    in.focal_length = 85.f;
    in.meter_scale = 1;
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_SET, &in), 0);
    EXPECT_FLOAT_EQ(floatParam(lens.shader, "focal_length"), 0.085f) << "the shader keeps metres";

    vyrLens_settings out;
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_GET, &out), 0);
    EXPECT_FLOAT_EQ(out.fstop, 2.8f);
    EXPECT_FLOAT_EQ(out.focus_distance, 3.5f);
    EXPECT_FLOAT_EQ(out.focal_length, 85.f);
    EXPECT_EQ(out.enabled, 1);

    // The panorama and the pixel buffer have no depth of field to give.
    for (const char *other : {"lens_hdri", "pixel_buffer"}) {
        ShaderPtr shader(other);
        EXPECT_EQ(vyr_call_info_shader(nullptr, shader.shader, VYR_INFO_LENS_GET, &out), 0) << other;
    }
}

TEST(CameraToPt, LensesGiveApertureOrPanorama)
{
    ShaderPtr dof("rtrt_dof_effect");
    vyrLens_settings settings;
    settings.fstop = 2.f;
    settings.focus_distance = 4.f;
    settings.focal_length = 50.f;
    settings.meter_scale = 10;
    vyr_call_info_shader(nullptr, dof.shader, VYR_INFO_LENS_SET, &settings);
    ShaderPtr hdri("lens_hdri");

    vyrCamera camera;
    EXPECT_EQ(vyr_camera_to_pt(camera, 32, 32).aperture, 0.f) << "no lens: a pinhole";
    camera.lens_shader = dof.shader;
    vyr::pt::Camera out = vyr_camera_to_pt(camera, 32, 32);
    EXPECT_FLOAT_EQ(out.aperture, 0.05f * 10.f / 2.f) << "focal length over f-number, in scene units";
    EXPECT_FLOAT_EQ(out.focalDistance, 4.f);
    EXPECT_FALSE(out.equirectangular);

    camera.lens_shader = hdri.shader;
    out = vyr_camera_to_pt(camera, 32, 32);
    EXPECT_TRUE(out.equirectangular);
    EXPECT_EQ(out.aperture, 0.f);

    camera.orthographic = 1;
    EXPECT_FALSE(vyr_camera_to_pt(camera, 32, 32).equirectangular) << "orthographic wins";
}

TEST(CameraPlacement, TransformPlacesTheLocalFrame)
{
    vyrCamera camera;
    camera.transform.m[12] = 7;
    EXPECT_EQ(vyr_camera_placement(camera).m[12], 7.0) << "canonical local frame: the transform places it";
    EXPECT_EQ(vyr_camera_view(camera).m[12], 7.0);

    // Eye at (0, 0, 5) looking along -x, placed 2 up by the transform.
    camera.position = {0, 0, 5};
    camera.direction = {-1, 0, 0};
    camera.transform = vyrMatrix();
    camera.transform.m[13] = 2;
    const vyrMatrix moved = vyr_camera_view(camera);
    EXPECT_NEAR(moved.m[13], 2.0, 1e-12);
    EXPECT_NEAR(moved.m[14], 5.0, 1e-12);
    EXPECT_NEAR(moved.m[8], 1.0, 1e-12) << "still looking along -x";
}

TEST(PtCamera, EquirectangularCoversTheWholeSphere)
{
    vyr::pt::Camera camera;
    camera.equirectangular = true;
    vyr::pt::CameraModel model;
    model.set(camera, 64, 32);
    const struct {
        float x, y;
        vyr::pt::Vec3 direction;
    } cases[] = {
        {32, 16, {0, 0, -1}},  // centre: forward
        {48, 16, {1, 0, 0}},   // three quarters across: right
        {16, 16, {-1, 0, 0}},  // one quarter: left
        {0, 16, {0, 0, 1}},    // left edge: behind
        {32, 0, {0, 1, 0}},    // top: straight up
        {32, 32, {0, -1, 0}},  // bottom: straight down
    };
    for (const auto &c : cases) {
        const vyr::pt::Ray ray = model.generate(c.x, c.y, {0.5f, 0.5f});
        EXPECT_NEAR(ray.direction.x, c.direction.x, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(ray.direction.y, c.direction.y, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(ray.direction.z, c.direction.z, 1e-5f) << c.x << "," << c.y;
        EXPECT_EQ(ray.origin.x, 0.f);
    }
}

// A glowing quad filling the right half of the view against black; the
// camera sees its edge down the middle, focused far in front of it.
std::string edgeScene(bool dof)
{
    std::string text =
        "//---tovrin:oss:010---\n"
        "shader \"rtrt_surface\" 1 {\n  base_color rgb(0, 0, 0)\n  specular 0\n  emission rgb(1, 1, 1)\n}\n"
        "material \"Glow\" {\n  slot 0 @1\n  id 0\n}\n"
        "object \"Quad\" visible {\n  mesh {\n    positions 4 (\n      0 -10 -5\n      10 -10 -5\n"
        "      10 10 -5\n      0 10 -5\n    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n  }\n"
        "  material_ref 0\n}\n"
        "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n"
        "    shader \"rtrt_environment\" 2 {\n      color rgb(0, 0, 0)\n    }\n";
    if (dof)
        text += "    shader \"rtrt_dof_effect\" 3 {\n      focal_dist 1.0\n      focal_length 0.05\n"
                "      fstop 0.25\n    }\n";
    text += "  }\n  \"reflection map\" @2\n";
    if (dof)
        text += "  lens @3\n";
    return text + "}\n";
}

// Pixels of the middle row that are neither dark nor fully lit.
int softPixels(const vyr::pt::FloatFrame &frame)
{
    int soft = 0;
    const int y = frame.height / 2;
    for (int x = 0; x < frame.width; ++x) {
        const float v = frame.rgba[size_t(4 * (y * frame.width + x))];
        soft += v > 0.1f && v < 0.9f;
    }
    return soft;
}

vyr::pt::FloatFrame renderEdge(bool dof)
{
    Scene scene;
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_text(scene, edgeScene(dof), error)) << error;
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    settings.seed = 3;
    vyr::pt::Renderer renderer(settings);
    renderer.setResolution(32, 32);
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, 32, 32);
    EXPECT_FLOAT_EQ(desc.camera.aperture, dof ? 0.2f : 0.f);
    renderer.setScene(desc);
    for (int pass = 0; pass < 64; ++pass)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    return frame;
}

TEST(DepthOfField, BlursTheEdgeOutOfFocus)
{
    const vyr::pt::FloatFrame sharp = renderEdge(false);
    const vyr::pt::FloatFrame blurred = renderEdge(true);
    ASSERT_EQ(sharp.rgba.size(), size_t(32 * 32 * 4));
    ASSERT_EQ(blurred.rgba.size(), sharp.rgba.size());
    EXPECT_LE(softPixels(sharp), 2) << "a pinhole keeps the edge within a pixel";
    EXPECT_GE(softPixels(blurred), 4) << "the thin lens spreads the edge over several pixels";
    // Far from the edge both frames agree.
    const size_t corner = size_t(4 * (16 * 32 + 31));
    EXPECT_NEAR(blurred.rgba[corner], sharp.rgba[corner], 0.1f);
}

} // namespace

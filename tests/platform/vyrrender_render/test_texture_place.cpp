// Where a texture shader's own placement puts a ray's hit, as the shader
// answers it: the coordinates that centre the image at the hit, checked
// against the texel the tracer's picture shows there once the shift takes
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "support/testsupport.h"
#include "tracerpicture.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrtraceworld.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

using tracerpicture::Picture;
using tracerpicture::sphereMesh;

constexpr int kSize = 48;
// The sphere's centre: its own space is the world's moved by this.
const vyrVector kCentre(0.25, -0.1, -4);


// Texture coordinates as colour: red u, green v, 64 x 64, linear.
std::string coordinateImage(testsupport::TempDir &dir)
{
    vyrImage_data image;
    image.width = image.height = 64;
    image.channels = 3;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.pixels.insert(image.pixels.end(), {(x + 0.5f) / 64.f, 1.f - (y + 0.5f) / 64.f, 0.f});
    const std::string file = dir.file("coordinates.exr");
    std::string error;
    EXPECT_TRUE(vyr_image_save(file, "exr", image, &error)) << error;
    return file;
}

// Texture shader 2 drives the base colour of a diffuse sphere seen along
// -z from the origin.
std::string sceneText(const std::string &texture)
{
    char place[128];
    std::snprintf(place, sizeof place, "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, %g, %g, %g, 1)", kCentre.x,
                  kCentre.y, kCentre.z);
    return "//---tovrin:oss:010---\n" + texture +
           "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n  roughness 1\n"
           "  link base_color @2\n}\n"
           "material \"Textured\" {\n  slot 0 @1\n  id 0\n}\n"
           "object \"Ball\" visible {\n" +
           tracerpicture::meshText(sphereMesh(96, 48)) + "  material_ref 0\n  transform " + place +
           "\n}\n"
           "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n    shader \"rtrt_environment\" 90 {\n"
           "      color rgb(1, 1, 1)\n    }\n  }\n  \"reflection map\" @90\n}\n";
}

class TexturePlace : public ::testing::Test {
protected:
    // A new scene of the ball under `texture`.
    void load(const std::string &texture)
    {
        withdraw();
        scene = std::make_unique<tracerpicture::Scene>();
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(scene->scene, sceneText(texture), error)) << error;
        vyrScene_options *options = vyr_scene_options(scene->scene);
        options->width = options->height = kSize;
        publish();
    }
    // The scene as it is now, for the rays.
    void publish()
    {
        auto records = std::make_shared<vyrTrace_world>();
        auto world = std::make_shared<vyr::pt::World>();
        world->setScene(vyr_scene_to_pt(scene->scene, kSize, kSize, records.get()));
        records->keep = world;
        records->world = world.get();
        vyr_scene_set_trace_world(scene->scene, records);
    }
    // The scene's picture: under the white sky the diffuse ball shows its
    // texels.
    Picture rendered()
    {
        vyr::pt::RenderSettings settings;
        settings.interactive = false;
        vyr::pt::Renderer renderer(settings);
        renderer.setResolution(kSize, kSize);
        renderer.setScene(vyr_scene_to_pt(scene->scene, kSize, kSize));
        for (int pass = 0; pass < 4; ++pass)
            EXPECT_TRUE(renderer.renderPass());
        vyr::pt::FloatFrame frame;
        EXPECT_TRUE(renderer.takeFrame(frame));
        Picture p;
        p.size = kSize;
        p.rgba.assign(frame.rgba.begin(), frame.rgba.end());
        p.rgba.resize(size_t(4 * kSize * kSize));
        return p;
    }
    void withdraw()
    {
        if (scene)
            vyr_scene_set_trace_world(scene->scene, nullptr);
    }
    void TearDown() override { withdraw(); }

    vyrShader *surface() { return vyr_material_get(scene->scene, 0)->shader; }
    vyrShader *texture()
    {
        const int32_t index = vyr_shader_parameter_find(surface(), "base_color");
        return vyr_shader_parameter_get_subshader(surface(), index);
    }
    void setFloat(const char *name, float value)
    {
        void *slot = vyr_shader_parameter_slot(texture(), vyr_shader_parameter_find(texture(), name));
        ASSERT_NE(slot, nullptr) << name;
        std::memcpy(slot, &value, sizeof value);
    }
    float getFloat(const char *name)
    {
        float value = 0;
        if (const void *slot = vyr_shader_parameter_slot(texture(), vyr_shader_parameter_find(texture(), name)))
            std::memcpy(&value, slot, sizeof value);
        return value;
    }
    vyrRay hitAt(int x, int y)
    {
        vyrRay ray;
        ray.scene = scene->scene;
        ray.context = vyr_ray_context();
        EXPECT_TRUE(ray.intersect_primary(x, y, 0.5, 0.5)) << x << "," << y;
        return ray;
    }

    std::unique_ptr<tracerpicture::Scene> scene;
    testsupport::TempDir dir;
};

// Each placement answers its own coordinates at the hit; a shift made of
// them (as a click places the texture) puts the image's middle there. Moved
// a little off, the texel answered is the one the tracer's picture shows.
TEST_F(TexturePlace, ShiftingByTheAnswerCentresTheImageAtTheHit)
{
    const std::string image = coordinateImage(dir);
    const struct {
        const char *name;
        const char *shader;
        // Scale and the projection entry.
        const char *entries;
        bool legacy;
        int projection;
    } cases[] = {
        {"mesh", "__texture", "  uv_projection 4\n  uv_scale_u 0.5\n  uv_scale_v 0.5\n", false, 4},
        {"planar", "__texture",
         "  uv_projection 0\n  uv_scale_u 2\n  uv_scale_v 2\n"
         "  transform_obj_to_uv matrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1)\n",
         false, 0},
        {"box", "__texture", "  uv_projection 1\n  uv_scale_u 1.5\n  uv_scale_v 1.5\n  uv_angle 30\n", false, 1},
        // One repeat the image's 64 pixels at half a DPI: 3.25 units.
        {"box by the image's size", "__texture", "  uv_projection 1\n  uv_flags 92\n  uv_dpi 0.5\n", false, 1},
        {"cylinder", "__texture", "  uv_projection 2\n  uv_scale_u 3\n  uv_scale_v 2\n", false, 2},
        {"frame", "__texture", "  uv_projection 5\n  uv_scale_u 0.5\n  uv_scale_v 0.5\n", false, 5},
        {"legacy mesh", "__texture_map", "  project 3\n  scale_u 0.5\n  scale_v 0.5\n", true, 4},
        {"legacy planar z", "__texture_map", "  project 2\n  scale_u 2\n  scale_v 2\n", true, 0},
        {"legacy box", "__texture_map", "  project 4\n  scale_u 1.5\n  scale_v 1.5\n", true, 1},
        {"legacy sphere", "__texture_map", "  project 5\n", true, 3},
        {"legacy cylinder", "__texture_map", "  project 6\n  scale_u 3\n  scale_v 2\n", true, 2},
    };
    // The middle, left, right and top of the ball.
    const int probes[][2] = {{24, 24}, {17, 26}, {31, 21}, {25, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *shiftU = c.legacy ? "shift_u" : "uv_shift_u";
        const char *shiftV = c.legacy ? "shift_v" : "uv_shift_v";
        load("shader \"" + std::string(c.shader) + "\" 2 {\n  texture \"" + image + "\"\n" + c.entries + "}\n");
        for (const auto &probe : probes) {
            SCOPED_TRACE(std::to_string(probe[0]) + "," + std::to_string(probe[1]));
            setFloat(shiftU, 0.3f);
            setFloat(shiftV, -0.2f);
            vyrRay ray = hitAt(probe[0], probe[1]);
            vyrTexture_place at;
            ASSERT_EQ(vyr_call_info_shader(&ray, texture(), VYR_INFO_TEXTURE_PLACE, &at), 1);
            EXPECT_EQ(at.projection, c.projection);
            EXPECT_EQ(at.inside, 1);
            // The ball's own space, where its surface is the unit sphere.
            const vyrVector local(at.local_point[0], at.local_point[1], at.local_point[2]);
            EXPECT_NEAR((ray.hit_pos - kCentre - local).length(), 0.0, 1e-4);
            EXPECT_NEAR(local.length(), 1.0, 2e-3);
            const vyrVector normal(at.local_normal[0], at.local_normal[1], at.local_normal[2]);
            EXPECT_GT(normal.dot(local), 0.999);
            EXPECT_NEAR(at.mesh_uv[0], std::atan2(local.x, local.z) / (2 * M_PI) + (local.x < 0 ? 1 : 0), 2e-3);
            EXPECT_NEAR(at.mesh_uv[1], std::asin(local.y) / M_PI + 0.5, 2e-3);

            // A click's placement: the legacy mapping counts from the
            // image's corner; its cylinder's u from the current shift.
            float u = at.coordinates[0], v = at.coordinates[1];
            if (c.legacy) {
                if (c.projection == 2)
                    u += getFloat(shiftU);
                u -= 0.5f;
                v -= 0.5f;
            }
            setFloat(shiftU, u);
            setFloat(shiftV, v);
            vyrTexture_place centred;
            ASSERT_EQ(vyr_call_info_shader(&ray, texture(), VYR_INFO_TEXTURE_PLACE, &centred), 1);
            EXPECT_NEAR(centred.texel[0], 0.5f, 1e-4f);
            EXPECT_NEAR(centred.texel[1], 0.5f, 1e-4f);

            // Off the middle by less than a repeat's seam is away.
            setFloat(shiftU, u + 0.1f);
            setFloat(shiftV, v + 0.1f);
            vyrTexture_place off;
            ASSERT_EQ(vyr_call_info_shader(&ray, texture(), VYR_INFO_TEXTURE_PLACE, &off), 1);
            const vyrColor shown = rendered().at(probe[0], probe[1]);
            EXPECT_NEAR(shown.r, off.texel[0], 0.035f) << "the picture shows the texel answered";
            EXPECT_NEAR(shown.g, off.texel[1], 0.035f);
        }
    }
}

// The legacy projection along the normal reads the plane its placement
// turns the normal away from, as the planar one along x does.
TEST_F(TexturePlace, TheLegacyNormalProjectionReadsAsThePlanarOneAlongX)
{
    const std::string image = coordinateImage(dir);
    // Turned so that the ball's front faces along x.
    const std::string texture = "shader \"__texture_map\" 2 {\n  texture \"" + image +
                                "\"\n  scale_u 0.7\n  scale_v 0.7\n  transform_obj_to_uv matrix(0, 0, 1, 0, 0, "
                                "1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1)\n  project ";
    load(texture + "0\n}\n");
    const Picture planar = rendered();
    load(texture + "8\n}\n");
    const Picture normal = rendered();
    load(texture + "2\n}\n");
    const Picture planarZ = rendered();
    double same = 0, other = 0;
    for (size_t i = 0; i < planar.rgba.size(); ++i) {
        same = std::max(same, double(std::fabs(planar.rgba[i] - normal.rgba[i])));
        other = std::max(other, double(std::fabs(planarZ.rgba[i] - normal.rgba[i])));
    }
    EXPECT_LT(same, 1e-6);
    EXPECT_GT(other, 0.1) << "the projection along z reads another plane";
}

// The answer needs a hit, a record and a shader with a 2D placement of its
// own; a legacy pattern has one, a 3D pattern or a surface has none.
TEST_F(TexturePlace, OnlyAHitOnAPlacedTextureAnswers)
{
    const struct {
        const char *name;
        const char *shader;
        int answers;
    } cases[] = {
        {"legacy pattern", "shader \"vyr_carbon\" 2 {\n  uvmap_projection 3\n}\n", 1},
        {"mapping node", "shader \"mapping2d\" 2 {\n  uv_projection 4\n}\n", 1},
        {"3D pattern", "shader \"vyr_noise\" 2 {\n}\n", 0},
        {"MatCap image", "shader \"__texture_map\" 2 {\n  project 9\n}\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.shader);
        vyrRay ray = hitAt(24, 24);
        vyrTexture_place at;
        EXPECT_EQ(vyr_call_info_shader(&ray, texture(), VYR_INFO_TEXTURE_PLACE, &at), c.answers);
        EXPECT_EQ(vyr_call_info_shader(&ray, texture(), VYR_INFO_TEXTURE_PLACE, nullptr), 0);
        EXPECT_EQ(vyr_call_info_shader(&ray, surface(), VYR_INFO_TEXTURE_PLACE, &at), 0) << "a surface";
        vyrRay sky = ray;
        ASSERT_FALSE(sky.intersect_primary(0, 0, 0.5, 0.5));
        sky.dist = vyrRay::kNoHit;
        EXPECT_EQ(vyr_call_info_shader(&sky, texture(), VYR_INFO_TEXTURE_PLACE, &at), 0) << "no hit";
    }
}

}  // namespace

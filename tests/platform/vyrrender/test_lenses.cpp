// Camera lenses: the lens shader definitions and their settings requests,
// the camera's placement and lens in the tracer's scene, the
// equirectangular and panorama projections, and depth of field and a full
// panorama in a rendered frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

// Owns one scene for the length of a test. Copying is deleted because two copies would each delete
// the same scene, and the conversion operator lets the object stand wherever a vyrScene pointer is
// taken.
struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    operator vyrScene *() const { return scene; }
    vyrScene *scene;
};

// Creates a shader from the definition of that name and deletes it at the end of the scope. A
// camera's lens_shader is set to the raw pointer inside, so the ShaderPtr has to live as long as
// the camera is converted with that lens.
struct ShaderPtr {
    explicit ShaderPtr(const char *definition) : shader(vyr_shader_create(vyr_shader_definition_find(definition))) {}
    ~ShaderPtr() { vyr_shader_delete(shader); }
    ShaderPtr(const ShaderPtr &) = delete;
    ShaderPtr &operator=(const ShaderPtr &) = delete;
    vyrShader *shader;
};

// Looks the parameter up by name and reads its slot as a float. The cast is unchecked, so the name
// must be that of an existing float parameter.
float floatParam(vyrShader *shader, const char *name)
{
    return *static_cast<const float *>(vyr_shader_parameter_slot(shader, vyr_shader_parameter_find(shader, name)));
}

TEST(LensCatalogue, EveryLensHasItsParametersWithHelp)
{
    // Each row must list the complete parameter set of its definition, because the number of names
    // is compared with parameter_count below. A parameter added to one of these lenses needs its
    // name here as well.
    const struct {
        const char *definition;
        std::vector<const char *> parameters;
    } lenses[] = {
        {"rtrt_dof_effect", {"focal_dist", "focal_length", "fstop", "meter_scale"}},
        {"lens_hdri", {"rotation"}},
        {"lens_panorama_map", {"eye_separation", "stereo", "panorama_type", "side_by_side", "pole_fade"}},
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
            // More than ten characters are asked for, so an empty string or a one-word stub does
            // not pass as help.
            EXPECT_GT(std::string(help).size(), 10u) << lens.definition << "." << name;
        }
        // The loop only visits names listed in the table; comparing the totals also catches a
        // parameter that the definition has and the table lacks.
        EXPECT_EQ(definition->parameter_count, count) << lens.definition;
    }
}

TEST(LensCatalogue, DepthOfFieldSettingsGoInAndOutInMillimetres)
{
    ShaderPtr lens("rtrt_dof_effect");
    vyrLens_settings in;
    in.fstop = 2.8f;
    in.focus_distance = 3.5f;
    // The record holds millimetres and the shader metres: 85 is stored as 85 / 1000 = 0.085, and
    // the GET below has to turn it back into 85.
    in.focal_length = 85.f;
    in.meter_scale = 1;
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_SET, &in), 0);
    EXPECT_FLOAT_EQ(floatParam(lens.shader, "focal_length"), 0.085f) << "the shader keeps metres";

    vyrLens_settings out;
    // A non-zero result means the shader answered the request and filled the record; the lenses
    // without depth of field return 0 for the same request.
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_GET, &out), 0);
    EXPECT_FLOAT_EQ(out.fstop, 2.8f);
    EXPECT_FLOAT_EQ(out.focus_distance, 3.5f);
    EXPECT_FLOAT_EQ(out.focal_length, 85.f);
    EXPECT_EQ(out.enabled, 1);

    // The panorama and the pixel buffer have no depth of field to give.
    for (const char *other : {"lens_hdri", "pixel_buffer"}) {
        // The same GET is sent to lenses of another kind, which must decline it by returning 0 and
        // not answer with made-up values.
        ShaderPtr shader(other);
        EXPECT_EQ(vyr_call_info_shader(nullptr, shader.shader, VYR_INFO_LENS_GET, &out), 0) << other;
    }
}

TEST(LensCatalogue, PanoramaSettingsGoInAndOutAndForeignRecordsAreRefused)
{
    ShaderPtr lens("lens_panorama_map");
    vyrPanorama_settings out;
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_GET, &out), 0);
    EXPECT_EQ(out.type, VYR_PANORAMA_SPHERICAL) << "a new lens is a mono lat-long panorama";
    EXPECT_EQ(out.stereo, 0u);
    EXPECT_FLOAT_EQ(out.eye_separation, 65.f);
    // 1.0471976 radians is pi / 3, a latitude of 60 degrees.
    EXPECT_FLOAT_EQ(out.pole_fade, 1.0471976f);

    vyrPanorama_settings in;
    in.eye_separation = 40.f;
    // Any non-zero value switches stereo on. 7 is used to show that the lens stores a plain flag,
    // since it reads back as 1.
    in.stereo = 7;
    in.type = VYR_PANORAMA_CUBE;
    in.side_by_side = 0;
    in.pole_fade = 0.5f;
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_SET, &in), 0);
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_GET, &out), 0);
    EXPECT_FLOAT_EQ(out.eye_separation, 40.f);
    EXPECT_EQ(out.stereo, 1u);
    EXPECT_EQ(out.type, VYR_PANORAMA_CUBE);
    EXPECT_EQ(out.side_by_side, 0);
    EXPECT_FLOAT_EQ(out.pole_fade, 0.5f);

    // A depth-of-field record (a float where the type goes), an unknown
    // type or a non-finite number leave the lens as it was.
    vyrLens_settings dof;
    dof.fstop = 2.8f;
    dof.focus_distance = 3.f;
    dof.focal_length = 35.f;
    // Both start as copies of the record that was just accepted and get one bad field each, so a
    // refusal can only come from that field.
    vyrPanorama_settings badType = in, badFade = in;
    badType.type = 3;
    badFade.pole_fade = NAN;
    EXPECT_EQ(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_SET, &dof), 0);
    EXPECT_EQ(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_SET, &badType), 0);
    EXPECT_EQ(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_SET, &badFade), 0);
    // Reading back after the three refusals shows that a refused record is not partly applied:
    // type and eye separation are still those of the accepted SET.
    ASSERT_NE(vyr_call_info_shader(nullptr, lens.shader, VYR_INFO_LENS_GET, &out), 0);
    EXPECT_EQ(out.type, VYR_PANORAMA_CUBE);
    EXPECT_FLOAT_EQ(out.eye_separation, 40.f);
}

TEST(CameraToPt, LensesGiveApertureOrPanorama)
{
    ShaderPtr dof("rtrt_dof_effect");
    vyrLens_settings settings;
    settings.fstop = 2.f;
    settings.focus_distance = 4.f;
    settings.focal_length = 50.f;
    // Ten scene units to the metre. The 50 mm focal length becomes 0.05 * 10 = 0.5 units, and
    // dividing by f-number 2 gives an aperture of 0.25. The focus distance is not scaled and stays
    // 4.
    settings.meter_scale = 10;
    vyr_call_info_shader(nullptr, dof.shader, VYR_INFO_LENS_SET, &settings);
    ShaderPtr hdri("lens_hdri");

    vyrCamera camera;
    // A camera without a lens shader must convert too, and gives an aperture of exactly 0.
    EXPECT_EQ(vyr_camera_to_pt(camera, 32, 32).aperture, 0.f) << "no lens: a pinhole";
    camera.lens_shader = dof.shader;
    vyr::pt::Camera out = vyr_camera_to_pt(camera, 32, 32);
    EXPECT_FLOAT_EQ(out.aperture, 0.05f * 10.f / 2.f) << "focal length over f-number, in scene units";
    EXPECT_FLOAT_EQ(out.focalDistance, 4.f);
    EXPECT_FALSE(out.equirectangular);

    camera.lens_shader = hdri.shader;
    // The same camera was converted with the depth-of-field lens before; the aperture must be back
    // at 0, with nothing carried over from that lens.
    out = vyr_camera_to_pt(camera, 32, 32);
    EXPECT_TRUE(out.equirectangular);
    EXPECT_EQ(out.aperture, 0.f);

    ShaderPtr panorama("lens_panorama_map");
    // The eye separation is left at its default of 65 mm, which is where the 0.065 expected below
    // comes from.
    vyrPanorama_settings stereo;
    stereo.stereo = 1;
    stereo.type = VYR_PANORAMA_STEREO_PERSPECTIVE;
    stereo.side_by_side = 1;
    ASSERT_NE(vyr_call_info_shader(nullptr, panorama.shader, VYR_INFO_LENS_SET, &stereo), 0);
    camera.lens_shader = panorama.shader;
    camera.fov = 60;
    // The angle is given across the width, while the tracer's camera takes the vertical one. Side
    // by side, each eye has 32 x 32 of the 64 x 32 image, so both angles are 60. Worked out on the
    // full 2:1 image the vertical angle would be about 32.2 degrees, so the split has to come
    // before the conversion.
    camera.flags = VYR_CAMERA_FOV_HORIZONTAL;
    out = vyr_camera_to_pt(camera, 64, 32);
    EXPECT_EQ(out.panorama, vyr::pt::Camera::Panorama::Perspective);
    EXPECT_TRUE(out.stereo);
    EXPECT_TRUE(out.sideBySide);
    EXPECT_FLOAT_EQ(out.eyeSeparation, 0.065f) << "millimetres to metres";
    EXPECT_NEAR(out.fovY, 60.f, 1e-3f) << "each eye's half of the image is square";
    EXPECT_FALSE(out.equirectangular);

    // The panorama lens is still attached here and the equirectangular one follows below, so the
    // orthographic flag is checked against both kinds of lens.
    camera.orthographic = 1;
    EXPECT_FALSE(vyr_camera_to_pt(camera, 32, 32).equirectangular) << "orthographic wins";
    EXPECT_EQ(vyr_camera_to_pt(camera, 32, 32).panorama, vyr::pt::Camera::Panorama::None);
    camera.lens_shader = hdri.shader;
    EXPECT_FALSE(vyr_camera_to_pt(camera, 32, 32).equirectangular) << "orthographic wins";
}

TEST(CameraPlacement, TransformPlacesTheLocalFrame)
{
    vyrCamera camera;
    // Elements 12 to 14 of the matrix hold the translation. Position and direction keep their
    // defaults here, so the placement shows the transform alone.
    camera.transform.m[12] = 7;
    EXPECT_EQ(vyr_camera_placement(camera).m[12], 7.0) << "canonical local frame: the transform places it";
    EXPECT_EQ(vyr_camera_view(camera).m[12], 7.0);

    // Eye at (0, 0, 5) looking along -x, placed 2 up by the transform.
    camera.position = {0, 0, 5};
    camera.direction = {-1, 0, 0};
    // A fresh matrix drops the x offset of 7 set above, leaving only the 2 in y to be combined
    // with the camera's own position.
    camera.transform = vyrMatrix();
    camera.transform.m[13] = 2;
    const vyrMatrix moved = vyr_camera_view(camera);
    EXPECT_NEAR(moved.m[13], 2.0, 1e-12);
    EXPECT_NEAR(moved.m[14], 5.0, 1e-12);
    // Elements 8 to 10 are the camera's z axis, which points backwards, away from the view.
    // Looking along -x therefore gives +1 in x.
    EXPECT_NEAR(moved.m[8], 1.0, 1e-12) << "still looking along -x";
}

TEST(PtCamera, EquirectangularCoversTheWholeSphere)
{
    vyr::pt::Camera camera;
    camera.equirectangular = true;
    vyr::pt::CameraModel model;
    // At 64 x 32 a pixel covers 5.625 degrees in both directions: 360 / 64 across and 180 / 32
    // down. Column 48 is thus (48 / 64 - 0.5) * 360 = 90 degrees to the right of forward.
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

// Compares the components one by one, so the expected vector must have unit length like the ray's
// direction. The text names the case in a failure message.
void expectDirection(const vyr::pt::Ray &ray, const vyr::pt::Vec3 &d, const std::string &where)
{
    EXPECT_NEAR(ray.direction.x, d.x, 1e-5f) << where;
    EXPECT_NEAR(ray.direction.y, d.y, 1e-5f) << where;
    EXPECT_NEAR(ray.direction.z, d.z, 1e-5f) << where;
}

TEST(PtCamera, PanoramaLensSphereAndCubeFaces)
{
    // Each of the two non-zero components, about 0.7071, of a direction 45 degrees between two
    // axes, which is where two neighbouring cube faces meet.
    const float r = 1.f / std::sqrt(2.f);
    // The cube strip is six square faces in a row. At 60 x 10 each face is 10 pixels wide, so face
    // f has its centre at x = 10 * f + 5, y = 5.
    const struct {
        vyr::pt::Camera::Panorama panorama;
        int width, height;
        float x, y;
        vyr::pt::Vec3 direction;
    } cases[] = {
        // The sphere as the equirectangular lens has it.
        {vyr::pt::Camera::Panorama::Spherical, 64, 32, 32, 16, {0, 0, -1}},
        {vyr::pt::Camera::Panorama::Spherical, 64, 32, 48, 16, {1, 0, 0}},
        {vyr::pt::Camera::Panorama::Spherical, 64, 32, 0, 16, {0, 0, 1}},
        {vyr::pt::Camera::Panorama::Spherical, 64, 32, 32, 0, {0, 1, 0}},
        // Face centres of the strip: front, back, bottom, top, left, right.
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 5, 5, {0, 0, -1}},
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 15, 5, {0, 0, 1}},
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 25, 5, {0, -1, 0}},
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 35, 5, {0, 1, 0}},
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 45, 5, {-1, 0, 0}},
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 55, 5, {1, 0, 0}},
        // Front face's top edge meets the top face's bottom edge.
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 5, 0, {0, r, -r}},
        {vyr::pt::Camera::Panorama::Cube, 60, 10, 35, 10, {0, r, -r}},
    };
    for (const auto &c : cases) {
        vyr::pt::Camera camera;
        camera.panorama = c.panorama;
        // An opening this large is set on purpose: the model must ignore it for a panorama, so
        // hasLens is false and the ray below still starts at x = 0 although its last argument is
        // off centre.
        camera.aperture = 1.f;
        vyr::pt::CameraModel model;
        model.set(camera, c.width, c.height);
        EXPECT_FALSE(model.hasLens()) << "a panorama has no aperture";
        const vyr::pt::Ray ray = model.generate(c.x, c.y, {0.9f, 0.1f});
        expectDirection(ray, c.direction, std::to_string(int(c.panorama)) + " at " + std::to_string(c.x) + "," +
                                              std::to_string(c.y));
        EXPECT_EQ(ray.origin.x, 0.f);
    }
    // Front face's right edge meets the right face's left edge.
    vyr::pt::Camera cube;
    cube.panorama = vyr::pt::Camera::Panorama::Cube;
    vyr::pt::CameraModel model;
    model.set(cube, 60, 10);
    // x = 10 already belongs to the next face of the strip, the back one, so the sample stays just
    // inside the front face. It lies 4.999 / 5 = 0.9998 of the way from the centre to the edge,
    // hence the wider tolerance of 1e-3. The right face starts at 50 and is sampled just inside
    // its left edge in the same way.
    const vyr::pt::Ray frontEdge = model.generate(9.999f, 5, {0.5f, 0.5f});
    const vyr::pt::Ray rightEdge = model.generate(50.001f, 5, {0.5f, 0.5f});
    EXPECT_NEAR(frontEdge.direction.x, r, 1e-3f);
    EXPECT_NEAR(frontEdge.direction.z, -r, 1e-3f);
    EXPECT_NEAR(rightEdge.direction.x, r, 1e-3f);
    EXPECT_NEAR(rightEdge.direction.z, -r, 1e-3f);
}

TEST(PtCamera, StereoPairsSplitTheImageAndOffsetTheEyes)
{
    using Panorama = vyr::pt::Camera::Panorama;
    vyr::pt::Camera camera;
    camera.stereo = true;
    // Each eye sits half the separation from the centre: 0.25 to the left or to the right.
    camera.eyeSeparation = 0.5f;
    // The separation starts to fade at 60 degrees of latitude and reaches zero at 90.
    camera.poleFade = 1.0471976f;
    vyr::pt::CameraModel model;

    // Side by side: the left eye's sphere on the left half.
    camera.panorama = Panorama::Spherical;
    // Each eye gets a 64 x 32 sphere, so the forward direction is at column 32 for the left eye
    // and at 64 + 32 = 96 for the right.
    model.set(camera, 128, 32);
    vyr::pt::Ray left = model.generate(32, 16, {0.5f, 0.5f}), right = model.generate(96, 16, {0.5f, 0.5f});
    expectDirection(left, {0, 0, -1}, "left eye forward");
    expectDirection(right, {0, 0, -1}, "right eye forward");
    EXPECT_NEAR(left.origin.x, -0.25f, 1e-6f);
    EXPECT_NEAR(right.origin.x, 0.25f, 1e-6f);
    // Looking right, the eyes sit before and behind the centre.
    right = model.generate(112, 16, {0.5f, 0.5f});
    expectDirection(right, {1, 0, 0}, "right eye looking right");
    EXPECT_NEAR(right.origin.z, 0.25f, 1e-6f);
    // Past the fade latitude the separation shrinks, at the pole it is gone.
    const vyr::pt::Ray high = model.generate(96, 4, {0.5f, 0.5f});  // 67.5 degrees up
    // The fade runs over the 30 degrees from 60 to 90. At 67.5 degrees 22.5 of them remain, so the
    // offset is 0.25 * 0.75 = 0.1875.
    EXPECT_NEAR(high.origin.x, 0.25f * (22.5f / 30.f), 1e-5f);
    EXPECT_NEAR(model.generate(96, 0, {0.5f, 0.5f}).origin.x, 0.f, 1e-6f);

    // One above the other: the left eye's cube strip on top.
    camera.panorama = Panorama::Cube;
    camera.sideBySide = false;
    // Split by height, 60 x 20 gives two strips of 60 x 10. The front face's centre is then at y =
    // 5 for the left eye and y = 15 for the right.
    model.set(camera, 60, 20);
    left = model.generate(5, 5, {0.5f, 0.5f});
    right = model.generate(5, 15, {0.5f, 0.5f});
    expectDirection(left, {0, 0, -1}, "top: left eye front face");
    expectDirection(right, {0, 0, -1}, "bottom: right eye front face");
    EXPECT_NEAR(left.origin.x, -0.25f, 1e-6f);
    EXPECT_NEAR(right.origin.x, 0.25f, 1e-6f);

    // A stereo perspective pair: two parallel views of the camera's angle.
    camera.panorama = Panorama::Perspective;
    camera.sideBySide = true;
    // At 90 degrees the edge of a view lies at tan(45) = 1 from its centre on a plane one unit
    // ahead, which keeps the numbers below simple.
    camera.fovY = 90.f;
    model.set(camera, 64, 32);
    left = model.generate(16, 16, {0.5f, 0.5f});
    right = model.generate(48, 16, {0.5f, 0.5f});
    expectDirection(left, {0, 0, -1}, "left view centre");
    expectDirection(right, {0, 0, -1}, "right view centre");
    EXPECT_NEAR(left.origin.x, -0.25f, 1e-6f);
    EXPECT_NEAR(right.origin.x, 0.25f, 1e-6f);
    // Each view spans its own half: halfway to the left view's top right.
    const float n = 1.f / std::sqrt(1.5f);
    expectDirection(model.generate(24, 8, {0.5f, 0.5f}), {0.5f * n, 0.5f * n, -n}, "left view, upper right");
    // Mono: no offset.
    camera.stereo = false;
    // The model is set again after the change to the camera; the rays come from the model, not
    // from the camera description.
    model.set(camera, 64, 32);
    EXPECT_EQ(model.generate(16, 16, {0.5f, 0.5f}).origin.x, 0.f);
}

// Four glowing walls around the camera, one colour each: red ahead (-z),
// green to the right (+x), blue behind, white to the left; black above and
// below. Seen through the panorama lens of the given settings.
std::string roomScene(const char *lensBody)
{
    struct Wall {
        const char *colour;
        float c[3], a[3], b[3];  // centre and the two edge halves
    };
    // Corners are centre ± a ± b, so each wall is a 6 x 6 square 5 units away. The signs of a are
    // chosen so that a x b points at the camera: for the red wall (3, 0, 0) x (0, 3, 0) = (0, 0,
    // 9). A wall reaches atan(3 / 5), about 31 degrees, to either side of its centre, which leaves
    // black gaps between the walls.
    const Wall walls[] = {
        {"1, 0, 0", {0, 0, -5}, {3, 0, 0}, {0, 3, 0}},
        {"0, 1, 0", {5, 0, 0}, {0, 0, 3}, {0, 3, 0}},
        {"0, 0, 1", {0, 0, 5}, {-3, 0, 0}, {0, 3, 0}},
        {"1, 1, 1", {-5, 0, 0}, {0, 0, -3}, {0, 3, 0}},
    };
    std::string text = "//---tovrin:oss:010---\n";
    int id = 1;
    for (const Wall &w : walls) {
        const std::string n = std::to_string(id);
        // Base colour and specular are zero, so a wall shows its own emission and reflects nothing
        // of its neighbours. Shader ids run from 1 to 4 and material ids from 0 to 3, one behind.
        text += "shader \"rtrt_surface\" " + n + " {\n  base_color rgb(0, 0, 0)\n  specular 0\n  emission rgb(" +
                w.colour + ")\n}\nmaterial \"Wall " + n + "\" {\n  slot 0 @" + n + "\n  id " + std::to_string(id - 1) +
                "\n}\n";
        ++id;
    }
    for (int i = 0; i < 4; ++i) {
        const Wall &w = walls[i];
        text += "object \"Wall " + std::to_string(i) + "\" visible {\n  mesh {\n    positions 4 (\n";
        // The corners go round the square in order; the two triangles 0 1 2 and 0 2 3 share its
        // diagonal and have the same winding.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &k : corners) {
            text += "     ";
            for (int j = 0; j < 3; ++j)
                text += " " + std::to_string(w.c[j] + k[0] * w.a[j] + k[1] * w.b[j]);
            text += "\n";
        }
        // The reference is the wall's index, which matches the material ids only as long as both
        // loops go through the walls in the same order.
        text += "    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n  }\n  material_ref " + std::to_string(i) +
                "\n}\n";
    }
    // The environment is black, so a ray that misses the walls reads as 000. Ids 10 and 11 stay
    // clear of the walls' shader ids.
    text += "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n"
            "    shader \"rtrt_environment\" 10 {\n      color rgb(0, 0, 0)\n    }\n"
            "    shader \"lens_panorama_map\" 11 {\n" +
            std::string(lensBody) + "    }\n  }\n  \"reflection map\" @10\n  lens @11\n}\n";
    return text;
}

// Parses, converts and renders a room in one go. The checks are EXPECT because gtest's ASSERT
// macros return without a value and do not compile in a function that returns a frame.
vyr::pt::FloatFrame renderRoom(const char *lensBody, int width, int height)
{
    Scene scene;
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_text(scene, roomScene(lensBody), error)) << error;
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    // A fixed seed keeps the samples the same from run to run.
    settings.seed = 5;
    vyr::pt::Renderer renderer(settings);
    renderer.setResolution(width, height);
    // The conversion gets the same size as the renderer, since the image's shape can enter into
    // the camera, as it does for the stereo perspective lens.
    renderer.setScene(vyr_scene_to_pt(scene, width, height));
    for (int pass = 0; pass < 4; ++pass)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    return frame;
}

// Turns a pixel into three characters, one per channel: 1 above 0.5, 0 below 0.05 and ? in
// between. No expected colour contains a ?, so a pixel that mixes a wall with the background fails
// the comparison.
std::string colourAt(const vyr::pt::FloatFrame &frame, int x, int y)
{
    const float *p = &frame.rgba[size_t(4 * (y * frame.width + x))];
    std::string name;
    for (int c = 0; c < 3; ++c)
        name += p[c] > 0.5f ? '1' : p[c] < 0.05f ? '0' : '?';
    return name;
}

TEST(PanoramaLens, ALatLongFrameShowsTheWholeRound)
{
    const vyr::pt::FloatFrame frame = renderRoom("      panorama_type 0\n", 64, 32);
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.rgba.size(), size_t(64 * 32 * 4));
    // Along the horizon: behind, left, ahead, right, behind again.
    const struct {
        int x;
        // Columns 1 and 62 lie on either side of the seam behind the camera. The centre of column
        // 1 is at (1.5 / 64 - 0.5) * 360 = -171.6 degrees, 8.4 degrees from straight behind and
        // well within the blue wall.
        const char *colour;
    } horizon[] = {{1, "001"}, {16, "111"}, {32, "100"}, {48, "010"}, {62, "001"}};
    for (const auto &h : horizon)
        EXPECT_EQ(colourAt(frame, h.x, 16), h.colour) << "x " << h.x;
    // Row 1 looks about 8.4 degrees from the zenith, while the walls end some 31 degrees above the
    // horizon.
    EXPECT_EQ(colourAt(frame, 32, 1), "000") << "straight up: no wall";
    EXPECT_EQ(colourAt(frame, 32, 30), "000") << "straight down: no wall";
}

TEST(PanoramaLens, ACubeStripShowsEachFaceInItsPlace)
{
    const vyr::pt::FloatFrame frame = renderRoom("      panorama_type 1\n", 60, 10);
    ASSERT_EQ(frame.rgba.size(), size_t(60 * 10 * 4));
    // In strip order: front red, back blue, bottom and top black, left white, right green.
    const char *faces[] = {"100", "001", "000", "000", "111", "010"};
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(colourAt(frame, 10 * f + 5, 5), faces[f]) << "face " << f;
}

// A glowing quad filling the right half of the view against black; the
// camera sees its edge down the middle, focused far in front of it.
std::string edgeScene(bool dof)
{
    // The quad's left edge is at x = 0, straight ahead of the camera. At depth 5 a 40 degree view
    // reaches 5 * tan(20) = 1.82 to the side, so a quad 10 wide fills everything right of the
    // middle.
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
    // The lens shader is defined inside the nested block and referred to after it closes, so the
    // same condition is tested twice.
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
    // Focal length over f-number is 0.05 / 0.25 = 0.2. Checking it here separates a lens lost in
    // parsing or conversion from a fault in the rendering.
    EXPECT_FLOAT_EQ(desc.camera.aperture, dof ? 0.2f : 0.f);
    renderer.setScene(desc);
    // Blur is the average of many samples across the lens; with few passes, noise could pass for
    // soft pixels or hide them.
    for (int pass = 0; pass < 64; ++pass)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    return frame;
}

TEST(DepthOfField, BlursTheEdgeOutOfFocus)
{
    // Both frames use the same seed, size and number of passes, so the lens is the only difference
    // between them.
    const vyr::pt::FloatFrame sharp = renderEdge(false);
    const vyr::pt::FloatFrame blurred = renderEdge(true);
    ASSERT_EQ(sharp.rgba.size(), size_t(32 * 32 * 4));
    ASSERT_EQ(blurred.rgba.size(), sharp.rgba.size());
    EXPECT_LE(softPixels(sharp), 2) << "a pinhole keeps the edge within a pixel";
    // With an opening 0.2 across focused at 1, a point at depth 5 spreads over 0.2 * (5 - 1) / 1 =
    // 0.8 units. A pixel there is 3.64 / 32 = 0.114 units wide, so the edge smears over about 7
    // pixels, of which those between 0.1 and 0.9 count.
    EXPECT_GE(softPixels(blurred), 4) << "the thin lens spreads the edge over several pixels";
    // Far from the edge both frames agree.
    const size_t corner = size_t(4 * (16 * 32 + 31));
    EXPECT_NEAR(blurred.rgba[corner], sharp.rgba[corner], 0.1f);
}

} // namespace

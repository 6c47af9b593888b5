// Texture networks through the scene parser, the conversion to the tracer
// and its renderer: each case measures a property of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/testsupport.h"
#include "tracerpicture.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrtexturenetwork.h"
#include "vyrrender/render/vyrtraceworld.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

using tracerpicture::meshText;
using tracerpicture::middle;
using tracerpicture::Picture;
using tracerpicture::sphereMesh;
using tracerpicture::render;
using tracerpicture::Scene;

// The material's surface shader (material 0), and the shader on one of a
// shader's parameters.
vyrShader *surfaceOf(vyrScene *scene)
{
    const vyrMaterial *material = vyr_material_get(scene, 0);
    return material ? material->shader : nullptr;
}

vyrShader *on(vyrShader *shader, const char *name)
{
    const int32_t index = shader ? vyr_shader_parameter_find(shader, name) : -1;
    if (vyrShader *sub = vyr_shader_parameter_get_subshader(shader, index))
        return sub;
    vyrShader *inner = nullptr;
    if (const void *slot = index >= 0 ? vyr_shader_parameter_slot(shader, index) : nullptr)
        std::memcpy(&inner, slot, sizeof inner);
    return inner;
}

// An image file of w x h texels, `texel(x, y)` its colour (y = 0 the top
// row), linear; EXR keeps the values as they are.
std::string writeImage(testsupport::TempDir &dir, const std::string &name, int w, int h,
                       const std::function<vyrColor(int, int)> &texel)
{
    vyrImage_data image;
    image.width = w;
    image.height = h;
    image.channels = 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const vyrColor c = texel(x, y);
            image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b});
        }
    const std::string file = dir.file(name);
    std::string error;
    EXPECT_TRUE(vyr_image_save(file, name.substr(name.size() - 3).c_str(), image, &error)) << error;
    return file;
}


// A quad x -1.5..1.5, y -1.5..1.5 at z = -5 facing the camera, u along x.
std::string quadMesh()
{
    vyr::pt::Mesh m;
    m.positions = {{-1.5f, -1.5f, -5}, {1.5f, -1.5f, -5}, {1.5f, 1.5f, -5}, {-1.5f, 1.5f, -5}};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return meshText(m);
}

// `shaders` (the material's surface is shader 1) on `mesh`, under a
// uniform environment of `sky`, optionally with `extra` objects.
std::string sceneText(const std::string &shaders, const std::string &mesh, const std::string &sky = "1, 1, 1",
                      const std::string &transform = "", const std::string &extra = "")
{
    std::string text = "//---tovrin:oss:010---\n" + shaders + "material \"Textured\" {\n  slot 0 @1\n  id 0\n}\n" +
                       "object \"Thing\" visible {\n" + mesh + "  material_ref 0\n" +
                       (transform.empty() ? "" : "  transform " + transform + "\n") + "}\n" + extra;
    return text + "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n"
                  "    shader \"rtrt_environment\" 90 {\n      color rgb(" +
           sky + ")\n    }\n  }\n  \"reflection map\" @90\n}\n";
}

// A diffuse surface (no specular layer) whose base colour is shader 2.
std::string diffuseOver(const std::string &texture)
{
    return texture + "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n  roughness 1\n"
                     "  link base_color @2\n}\n";
}

// Where the picture's row (or column) crosses its mean level between
// pixels lo..hi, in pixels (linearly between the two either side).
std::vector<float> crossings(const Picture &p, int fixed, bool row, int lo, int hi)
{
    double mean = 0;
    for (int i = lo; i <= hi; ++i)
        mean += row ? p.grey(i, fixed) : p.grey(fixed, i);
    mean /= double(hi - lo + 1);
    std::vector<float> at;
    for (int i = lo; i < hi; ++i) {
        const float a = float((row ? p.grey(i, fixed) : p.grey(fixed, i)) - mean);
        const float b = float((row ? p.grey(i + 1, fixed) : p.grey(fixed, i + 1)) - mean);
        if (a * b < 0)
            at.push_back(float(i) + a / (a - b));
    }
    return at;
}

// Twice the mean distance between neighbouring edges.
float period(const std::vector<float> &edges)
{
    return edges.size() < 2 ? 0.f : 2.f * (edges.back() - edges.front()) / float(edges.size() - 1);
}

TEST(TextureNetworks, CheckerPeriodFollowsScaleAndAngle)
{
    testsupport::TempDir dir;
    // Black and white halves along u: one period per repeat.
    const std::string stripes =
        writeImage(dir, "stripes.png", 8, 8, [](int x, int) { return vyrColor(x < 4 ? 0.f : 1.f); });
    auto texture = [&](float scale, float angle) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "shader \"__texture\" 2 {\n  texture \"%s\"\n  uv_scale_u %g\n  uv_scale_v %g\n"
                      "  uv_angle %g\n}\n",
                      stripes.c_str(), scale, scale, angle);
        return std::string(text);
    };
    constexpr int kSize = 96;
    // The quad covers pixels 8..87.
    // The scale is the width of one repeat: half the quad's texture
    // coordinates give two repeats, a quarter four.
    const Picture one = render(sceneText(diffuseOver(texture(0.5f, 0)), quadMesh()), kSize, 2);
    const Picture two = render(sceneText(diffuseOver(texture(0.25f, 0)), quadMesh()), kSize, 2);
    const Picture turned = render(sceneText(diffuseOver(texture(0.5f, 90)), quadMesh()), kSize, 2);
    const int row = kSize / 2 + 3;
    // Two repeats show three edges inside the quad, four seven.
    const std::vector<float> a = crossings(one, row, true, 12, 83), b = crossings(two, row, true, 12, 83);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(b.size(), 7u);
    EXPECT_NEAR(period(b), period(a) / 2, 1.f) << "halving the width of a repeat halves the period";
    EXPECT_NEAR(period(a), 40.f, 2.f) << "the quad's 80 pixels hold two periods";
    EXPECT_TRUE(crossings(one, row, false, 12, 83).empty()) << "stripes along u are constant along v";
    // Turned a quarter, the stripes run across: edges down a column, none
    // along a row.
    EXPECT_TRUE(crossings(turned, row, true, 12, 83).empty());
    const std::vector<float> c = crossings(turned, row, false, 12, 83);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_NEAR(period(c), period(a), 1.f);
}

// Texture coordinates as colour: red u, green v, of a 64 x 64 image.
std::string coordinateImage(testsupport::TempDir &dir)
{
    return writeImage(dir, "coordinates.exr", 64, 64,
                      [](int x, int y) { return vyrColor((x + 0.5f) / 64.f, 1.f - (y + 0.5f) / 64.f, 0.f); });
}

TEST(TextureNetworks, ProjectionsOnASphereShowTheAnalyticTexel)
{
    testsupport::TempDir dir;
    const std::string image = coordinateImage(dir);
    const float kTwoPi = 6.2831853f;
    // The object-space point -> texture coordinates each projection gives,
    // with the placements below.
    const struct {
        const char *name;
        int projection;
        float scaleU, scaleV;
        std::function<std::pair<float, float>(const vyr::pt::Vec3 &)> expected;
    } cases[] = {
        {"planar", 0, 2, 2, [](const vyr::pt::Vec3 &p) { return std::make_pair(p.x / 2 + 0.5f, p.y / 2 + 0.5f); }},
        {"box", 1, 2, 2,
         [](const vyr::pt::Vec3 &p) {
             // The face of the largest normal axis, read from outside.
             if (std::fabs(p.x) >= std::fabs(p.y) && std::fabs(p.x) >= std::fabs(p.z))
                 return std::make_pair((p.x > 0 ? -p.z : p.z) / 2 + 0.5f, p.y / 2 + 0.5f);
             if (std::fabs(p.y) >= std::fabs(p.z))
                 return std::make_pair(p.x / 2 + 0.5f, (p.y > 0 ? -p.z : p.z) / 2 + 0.5f);
             return std::make_pair((p.z > 0 ? p.x : -p.x) / 2 + 0.5f, p.y / 2 + 0.5f);
         }},
        {"cylinder", 2, kTwoPi, 2,
         [&](const vyr::pt::Vec3 &p) {
             return std::make_pair(std::atan2(-p.z, p.x) / kTwoPi + 0.5f, p.y / 2 + 0.5f);
         }},
        {"sphere", 3, 1, 1,
         [&](const vyr::pt::Vec3 &p) {
             return std::make_pair(std::atan2(p.x, p.z) / kTwoPi + 0.5f,
                                   std::asin(std::clamp(p.y / vyr::pt::length(p), -1.f, 1.f)) / 3.1415927f + 0.5f);
         }},
    };
    constexpr int kSize = 48;
    const std::string sphere = meshText(sphereMesh(128, 64));
    const std::string place = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1)";
    // Probes: the middle, left, right (far round the side, on the box's
    // x face) and top.
    const int probes[][2] = {{24, 24}, {17, 26}, {33, 22}, {25, 17}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char texture[768];
        // The plane faces the camera: its normal (the placement's y) along
        // z, u (its z) along x and v (its x) along y.
        const char *facing = c.projection == 0 ? "  transform_obj_to_uv matrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1)\n" : "";
        std::snprintf(texture, sizeof texture,
                      "shader \"__texture\" 2 {\n  texture \"%s\"\n  uv_projection %d\n  uv_scale_u %g\n"
                      "  uv_scale_v %g\n%s}\n",
                      image.c_str(), c.projection, c.scaleU, c.scaleV, facing);
        const Picture p = render(sceneText(diffuseOver(texture), sphere, "1, 1, 1", place), kSize, 4);
        vyr::pt::CameraModel camera;
        camera.set(p.camera, kSize, kSize);
        for (const auto &probe : probes) {
            const vyr::pt::Ray ray = camera.generate(probe[0] + 0.5f, probe[1] + 0.5f, {0.5f, 0.5f});
            // The unit sphere at (0, 0, -4).
            const vyr::pt::Vec3 o = ray.origin - vyr::pt::Vec3(0, 0, -4);
            const float b = vyr::pt::dot(o, ray.direction), disc = b * b - (vyr::pt::dot(o, o) - 1.f);
            ASSERT_GT(disc, 0.05f) << "probe " << probe[0] << "," << probe[1] << " sees the sphere";
            const vyr::pt::Vec3 hit = o + ray.direction * (-b - std::sqrt(disc));
            const auto [u, v] = c.expected(hit);
            const vyrColor got = p.at(probe[0], probe[1]);
            EXPECT_NEAR(got.r, u, 0.035f) << "probe " << probe[0] << "," << probe[1];
            EXPECT_NEAR(got.g, v, 0.035f) << "probe " << probe[0] << "," << probe[1];
        }
    }
}

// The camera projection places the image on the frame: a pixel shows the
// texel of its place in the picture, whatever the surface there.
TEST(TextureNetworks, CameraProjectionShowsTheTexelOfThePixelsPlaceInTheFrame)
{
    testsupport::TempDir dir;
    const std::string image = coordinateImage(dir);
    const std::string texture = "shader \"__texture\" 2 {\n  texture \"" + image + "\"\n  uv_projection 5\n}\n";
    const std::string place = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1)";
    constexpr int kSize = 48;
    const Picture sphere =
        render(sceneText(diffuseOver(texture), meshText(sphereMesh(64, 32)), "1, 1, 1", place), kSize, 4);
    const Picture quad = render(sceneText(diffuseOver(texture), quadMesh()), kSize, 4);
    const int probes[][2] = {{24, 24}, {17, 26}, {33, 20}, {25, 17}, {20, 31}};
    for (const Picture *p : {&sphere, &quad})
        for (const auto &probe : probes) {
            const vyrColor got = p->at(probe[0], probe[1]);
            EXPECT_NEAR(got.r, (probe[0] + 0.5f) / kSize, 0.035f) << probe[0] << "," << probe[1];
            EXPECT_NEAR(got.g, 1.f - (probe[1] + 0.5f) / kSize, 0.035f) << probe[0] << "," << probe[1];
        }
}

}  // namespace

namespace {

// A small bright bulb far up and to the right (45 degrees to the quad's
// normal, towards +x).
std::string bulbOnTheRight()
{
    return
        "shader \"vyr_point_light\" 4 {\n  intensity 300000.0\n}\n"
        "material \"Light\" {\n  slot 0 @4\n  id 1\n}\n"
        "object \"Bulb\" visible {\n  mesh {\n    positions 3 (\n      -0.01 0 0\n      0.01 0 0\n      0 0.01 0\n"
        "    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n  material_ref 1\n"
        "  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 0, 495, 1)\n}\n";
}

const char *const kGreyDiffuse = "  base_color rgb(0.5, 0.5, 0.5)\n  specular 0\n  roughness 1\n";

// A surface (shader 3, grey diffuse unless said) wrapped in `wrapper`
// (shader 1), lit by bulbOnTheRight() against black.
std::string litFromTheRight(const std::string &wrapper, const std::string &mesh,
                            const std::string &surfaceValues = kGreyDiffuse)
{
    const std::string surface = "shader \"rtrt_surface\" 3 {\n" + surfaceValues + "}\n";
    const std::string light = bulbOnTheRight();
    const std::string shaders = wrapper.empty() ? std::string(surface).replace(surface.find(" 3 {"), 4, " 1 {")
                                                : surface + wrapper;
    return sceneText(shaders, mesh, "0, 0, 0", "", light);
}

float meanGrey(const Picture &p, int x0, int x1, int y0, int y1)
{
    double sum = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            sum += p.grey(x, y);
    return float(sum / double((x1 - x0 + 1) * (y1 - y0 + 1)));
}

TEST(TextureNetworks, BumpRidgeShadesLikeTheDisplacedMesh)
{
    testsupport::TempDir dir;
    // Bilinear between 0 and 1 and wrapping: a ridge of height 1 at u =
    // 0.75, a valley at u = 0.25, straight flanks between.
    const std::string height = writeImage(dir, "ridge.png", 2, 1, [](int x, int) { return vyrColor(float(x)); });
    const std::string bumped = "shader \"__texture\" 2 {\n  texture \"" + height +
                               "\"\n}\n"
                               "shader \"vyr_bumpmap\" 1 {\n  bumpmap @2\n  \"shader\" @3\n  bump_scale 750.0\n}\n";
    // The same ridge, 0.75 high, as geometry: flanks of slope 1/2.
    vyr::pt::Mesh ridge;
    const float xs[] = {-1.5f, -0.75f, 0.75f, 1.5f}, hs[] = {0.375f, 0.f, 0.75f, 0.375f};
    for (int i = 0; i < 4; ++i) {
        ridge.positions.push_back({xs[i], -1.5f, -5.f + hs[i]});
        ridge.positions.push_back({xs[i], 1.5f, -5.f + hs[i]});
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        ridge.indices.insert(ridge.indices.end(), {a, c, d, a, d, b});
    }
    constexpr int kSize = 96;
    const Picture bump = render(litFromTheRight(bumped, quadMesh()), kSize, 16);
    const Picture geometry = render(litFromTheRight("", meshText(ridge)), kSize, 16);
    // The flank rising towards +x faces away from the light, the falling
    // one towards it.
    const float bumpUp = meanGrey(bump, 40, 56, 30, 66), bumpDown = meanGrey(bump, 78, 84, 30, 66);
    const float meshUp = meanGrey(geometry, 40, 56, 30, 66), meshDown = meanGrey(geometry, 78, 84, 30, 66);
    EXPECT_GT(bumpDown, 2 * bumpUp);
    EXPECT_NEAR(bumpUp / meshUp, 1.f, 0.1f) << bumpUp << " " << meshUp;
    EXPECT_NEAR(bumpDown / meshDown, 1.f, 0.1f) << bumpDown << " " << meshDown;
    // Without the bumps the quad is one shade.
    const Picture flat = render(litFromTheRight("", quadMesh()), kSize, 4);
    EXPECT_NEAR(meanGrey(flat, 40, 56, 30, 66) / meanGrey(flat, 78, 84, 30, 66), 1.f, 0.1f);
}

TEST(TextureNetworks, AClearCoatsBumpBendsTheCoatAloneAndNotThePaintBelowIt)
{
    testsupport::TempDir dir;
    // The ridge of the bump test above, 0.42 high, on a metallic paint's
    // coat: the flank that leans towards the light (by 15.6 degrees, where
    // the half vector of the light and the camera lies) catches the coat's
    // highlight, the other flank and a flat coat do not; the paint below
    // keeps its flat shade.
    const std::string height = writeImage(dir, "ridge.png", 2, 1, [](int x, int) { return vyrColor(float(x)); });
    auto paint = [&](const std::string &base, const std::string &ior, bool bumped) {
        const std::string texture = "shader \"__texture\" 2 {\n  texture \"" + height + "\"\n  bump_height 420.0\n}\n";
        return (bumped ? texture : std::string()) + "shader \"metallic_paint\" 1 {\n  base rgb(" + base +
               ")\n  metal_coverage 0.0\n  roughness 0.2\n  ior " + ior + "\n" +
               (bumped ? "  \"clearcoat bump\" @2\n" : "") + "}\n";
    };
    constexpr int kSize = 96;
    auto seen = [&](const std::string &shaders) {
        return render(sceneText(shaders, quadMesh(), "0, 0, 0", "", bulbOnTheRight()), kSize, 16);
    };
    // Rising flank (leaning away from the light), falling flank (towards it).
    auto flanks = [](const Picture &p) {
        return std::make_pair(meanGrey(p, 40, 56, 30, 66), meanGrey(p, 78, 84, 30, 66));
    };
    const auto coat = flanks(seen(paint("0, 0, 0", "1.5", true)));
    EXPECT_GT(coat.second, 5.f * coat.first + 1e-3f) << coat.first << " rising, " << coat.second << " falling";
    const auto flat = flanks(seen(paint("0, 0, 0", "1.5", false)));
    EXPECT_GT(coat.second, 3.f * flat.second) << flat.second << " without the bump";
    // A coat that reflects nothing shows the paint: one shade either side.
    const auto below = flanks(seen(paint("0.5, 0.5, 0.5", "1.0", true)));
    ASSERT_GT(below.first, 0.f);
    EXPECT_NEAR(below.second / below.first, 1.f, 0.1f) << below.first << " rising, " << below.second << " falling";
}

// Bumps turned into roughness: the ridge's flanks, of slope 1/2 either way,
// shade as one smooth metal whose roughness takes the slope on top.
TEST(TextureNetworks, BumpToRoughnessShadesAsTheSmoothSurfaceOfTheAddedRoughness)
{
    testsupport::TempDir dir;
    const std::string height = writeImage(dir, "ridge.png", 2, 1, [](int x, int) { return vyrColor(float(x)); });
    const std::string wrapped = "shader \"__texture\" 2 {\n  texture \"" + height +
                                "\"\n}\n"
                                "shader \"vyr_bumpmap\" 4 {\n  bumpmap @2\n  \"shader\" @3\n  bump_scale 750.0\n}\n"
                                "shader \"vyr_bump2roughness\" 1 {\n  \"shader\" @4\n  strength 1.0\n}\n";
    auto metal = [](float roughness) {
        return "  base_color rgb(0.9, 0.9, 0.9)\n  metallic 1\n  specular 1\n  roughness " +
               std::to_string(roughness) + "\n";
    };
    constexpr int kSize = 96;
    const Picture rough = render(litFromTheRight(wrapped, quadMesh(), metal(0.1f)), kSize, 16);
    const Picture added = render(litFromTheRight("", quadMesh(), metal(std::sqrt(0.01f + 0.25f))), kSize, 16);
    const Picture smooth = render(litFromTheRight("", quadMesh(), metal(0.1f)), kSize, 16);
    // Each flank as the flat quad of the added roughness: no normal bent.
    const float up = meanGrey(rough, 40, 56, 30, 66), down = meanGrey(rough, 78, 84, 30, 66);
    EXPECT_NEAR(up / meanGrey(added, 40, 56, 30, 66), 1.f, 0.1f) << up;
    EXPECT_NEAR(down / meanGrey(added, 78, 84, 30, 66), 1.f, 0.1f) << down;
    const float glossy = meanGrey(smooth, 40, 84, 30, 66);
    EXPECT_GT(std::fabs(meanGrey(added, 40, 84, 30, 66) - glossy), 0.3f * glossy) << "the roughness shows";
}

TEST(TextureNetworks, AnEvenBumpKeepsTheSmoothShadingOfACoarseSphere)
{
    testsupport::TempDir dir;
    // One height everywhere: no slope, so the interpolated normals stay,
    // not the flat triangles' own.
    const std::string level = writeImage(dir, "even.png", 2, 2, [](int, int) { return vyrColor(0.5f); });
    const std::string bumped = "shader \"__texture\" 2 {\n  texture \"" + level +
                               "\"\n}\n"
                               "shader \"vyr_bumpmap\" 1 {\n  bumpmap @2\n  \"shader\" @3\n  bump_scale 750.0\n}\n";
    // Coarse, its facets plain under a light from the side; where the quad
    // would stand.
    vyr::pt::Mesh ball = sphereMesh(12, 6);
    for (auto &p : ball.positions)
        p.z -= 4.f;
    const std::string sphere = meshText(ball);
    auto lit = [&](const std::string &wrapper) { return render(litFromTheRight(wrapper, sphere), 48, 16); };
    const Picture smooth = lit(""), even = lit(bumped);
    double diff = 0, sum = 0;
    for (int y = 14; y < 34; ++y)
        for (int x = 14; x < 34; ++x) {
            diff += std::fabs(even.grey(x, y) - smooth.grey(x, y));
            sum += smooth.grey(x, y);
        }
    ASSERT_GT(sum, 0.0);
    EXPECT_LT(diff / sum, 0.03) << "the facets show";
}

TEST(TextureNetworks, TriPlanarAxesShowTheirOwnImagesOrTheSharedOne)
{
    testsupport::TempDir dir;
    auto solid = [&](const char *name, const vyrColor &c) { return writeImage(dir, name, 2, 2, [c](int, int) { return c; }); };
    const std::string red = solid("red.png", vyrColor(1, 0, 0)), green = solid("green.png", vyrColor(0, 1, 0)),
                      blue = solid("blue.png", vyrColor(0, 0, 1));
    // The quad faces z: the z projection alone shows.
    auto centre = [&](const std::string &files) {
        const Picture p = render(sceneText(diffuseOver("shader \"triplanar\" 2 {\n" + files + "  blend 0.05\n}\n"),
                                           quadMesh()),
                                 16, 4);
        return p.at(8, 8);
    };
    const vyrColor own = centre("  textureX \"" + green + "\"\n  textureZ \"" + red + "\"\n  texture \"" + blue + "\"\n");
    EXPECT_GT(own.r, 4 * own.g) << own.r << " " << own.g << " " << own.b;
    EXPECT_GT(own.r, 4 * own.b);
    const vyrColor shared = centre("  textureX \"" + green + "\"\n  texture \"" + blue + "\"\n");
    EXPECT_GT(shared.b, 4 * shared.r) << shared.r << " " << shared.g << " " << shared.b;
    EXPECT_GT(shared.b, 4 * shared.g);
}

TEST(TextureNetworks, FlatNormalMapRendersAsNoMap)
{
    testsupport::TempDir dir;
    const std::string flat =
        writeImage(dir, "flat.exr", 4, 4, [](int, int) { return vyrColor(0.5f, 0.5f, 1.f); });
    // Tilted towards +u (+x), the light's side.
    const std::string tilted =
        writeImage(dir, "tilted.exr", 4, 4, [](int, int) { return vyrColor(0.85f, 0.5f, 0.857f); });
    auto mapped = [](const std::string &file) {
        return "shader \"__texture\" 2 {\n  texture \"" + file +
               "\"\n  normal true\n}\n"
               "shader \"vyr_bumpmap\" 1 {\n  bumpmap @2\n  \"shader\" @3\n}\n";
    };
    constexpr int kSize = 32;
    const Picture plain = render(litFromTheRight("", quadMesh()), kSize, 8);
    const Picture withMap = render(litFromTheRight(mapped(flat), quadMesh()), kSize, 8);
    const Picture turned = render(litFromTheRight(mapped(tilted), quadMesh()), kSize, 8);
    double diff = 0, sum = 0;
    for (int y = 6; y < 26; ++y)
        for (int x = 6; x < 26; ++x) {
            diff += std::fabs(withMap.grey(x, y) - plain.grey(x, y));
            sum += plain.grey(x, y);
        }
    EXPECT_LT(diff / sum, 0.01) << "a flat normal map changes nothing";
    EXPECT_GT(meanGrey(turned, 6, 25, 6, 25), 1.15f * meanGrey(plain, 6, 25, 6, 25))
        << "a normal turned towards the light brightens";
}

TEST(TextureNetworks, OpacityMapHoleShowsTheBackground)
{
    testsupport::TempDir dir;
    // White with a black middle: the middle is cut away.
    const std::string mask = writeImage(dir, "hole.png", 8, 8, [](int x, int y) {
        return vyrColor(x >= 2 && x < 6 && y >= 2 && y < 6 ? 0.f : 1.f);
    });
    const std::string shaders = "shader \"__texture\" 2 {\n  texture \"" + mask +
                                "\"\n  uv_repeat_u false\n  uv_repeat_v false\n}\n"
                                "shader \"vyr_advanced\" 1 {\n  diffuse rgb(0, 0, 1)\n  specular rgb(0, 0, 0)\n"
                                "  link opacity @2\n}\n";
    constexpr int kSize = 32;
    const Picture p = render(sceneText(shaders, quadMesh(), "0.5, 1, 0.5"), kSize, 16);
    const vyrColor hole = p.at(16, 16), rim = p.at(6, 6);
    EXPECT_NEAR(hole.g, 1.f, 0.05f) << "the background through the hole";
    EXPECT_LT(rim.g, 0.05f) << "the blue surface around it";
    EXPECT_GT(rim.b, 0.3f);
}

// An image's alpha is its coverage: read as the alpha channel, it cuts the
// surface where it is 0, and the colour stays what the image says.
TEST(TextureNetworks, ImageAlphaCutsWhereItIsZero)
{
    testsupport::TempDir dir;
    vyrImage_data image;
    image.width = image.height = 8;
    image.channels = 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool hole = x >= 2 && x < 6 && y >= 2 && y < 6;
            image.pixels.insert(image.pixels.end(), {1.f, 0.f, 0.f, hole ? 0.f : 1.f});
        }
    const std::string file = dir.file("label.png");
    std::string error;
    ASSERT_TRUE(vyr_image_save(file, "png", image, &error)) << error;
    const std::string shaders = "shader \"__texture\" 2 {\n  texture \"" + file +
                                "\"\n  uv_repeat_u false\n  uv_repeat_v false\n}\n"
                                "shader \"convert_rgba_to_float\" 3 {\n  channel 3\n  link color @2\n}\n"
                                "shader \"vyr_advanced\" 1 {\n  specular rgb(0, 0, 0)\n"
                                "  link diffuse @2\n  link opacity @3\n}\n";
    constexpr int kSize = 32;
    const Picture p = render(sceneText(shaders, quadMesh(), "0.5, 1, 0.5"), kSize, 16);
    const vyrColor hole = p.at(16, 16), rim = p.at(6, 6);
    EXPECT_NEAR(hole.g, 1.f, 0.05f) << "the background where the alpha is 0";
    EXPECT_LT(rim.g, 0.05f) << "the image's red where it is 1";
    EXPECT_GT(rim.r, 0.3f);
}

// A ray mask on the opacity: a surface the camera rays are told to miss
// shows the background; one they are told to meet shows itself.
TEST(TextureNetworks, RayMaskOnTheOpacityHidesTheSurfaceFromTheCamera)
{
    const struct {
        const char *name;
        const char *camera;
        bool seen;
    } cases[] = {{"hidden from the camera", "0", false}, {"seen by the camera", "1", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shaders = "shader \"vyr_ray_mask\" 2 {\n  \"camera\" " + std::string(c.camera) +
                                    "\n  reflection 1\n  shadow 1\n}\n"
                                    "shader \"vyr_advanced\" 1 {\n  diffuse rgb(0, 0, 1)\n  specular rgb(0, 0, 0)\n"
                                    "  link opacity @2\n}\n";
        const Picture p = render(sceneText(shaders, quadMesh(), "0.5, 1, 0.5"), 32, 16);
        const vyrColor middle = p.at(16, 16);
        if (c.seen) {
            EXPECT_LT(middle.g, 0.05f) << "the blue surface";
            EXPECT_GT(middle.b, 0.3f);
        } else {
            EXPECT_NEAR(middle.g, 1.f, 0.05f) << "the background";
        }
    }
}

// Writes `values` into the parameter `name` of the material's base colour
// texture (the scene text holds only finite numbers).
std::function<void(vyrScene *)> setOnTexture(const char *name, std::vector<float> values)
{
    return [name, values](vyrScene *scene) {
        vyrShader *texture = on(surfaceOf(scene), "base_color");
        ASSERT_NE(texture, nullptr);
        void *slot = vyr_shader_parameter_slot(texture, vyr_shader_parameter_find(texture, name));
        ASSERT_NE(slot, nullptr) << name;
        std::memcpy(slot, values.data(), values.size() * sizeof(float));
    };
}

TEST(TextureNetworks, NonFiniteTexelsFallBackToTheConstant)
{
    testsupport::TempDir dir;
    const std::string white = writeImage(dir, "white.png", 2, 2, [](int, int) { return vyrColor(1.f); });
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        const char *name;
        std::string file;
        std::function<void(vyrScene *)> edit;
    } cases[] = {
        {"NaN default colour of a missing image", dir.file("missing.png"),
         setOnTexture("default_color", {nan, nan, nan})},
        {"NaN contrast", white, setOnTexture("contrast", {nan})},
        {"infinite brightness", white, setOnTexture("brightness", {inf})},
        {"NaN scale", white, setOnTexture("uv_scale_u", {nan})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageCapture messages;
        const std::string texture = "shader \"__texture\" 2 {\n  texture \"" + c.file + "\"\n}\n";
        const Picture p = render(sceneText(diffuseOver(texture), quadMesh()), 16, 2, 5, c.edit);
        for (float v : p.rgba)
            ASSERT_TRUE(std::isfinite(v));
        // The base colour's constant, 0.3, under a sky of 1, or the image.
        const float grey = p.grey(8, 8);
        EXPECT_TRUE(std::fabs(grey - 0.3f) < 0.02f || std::fabs(grey - 1.f) < 0.02f) << grey;
    }
}

// A colour that is not a number (the material editor's sentinel of a
// colour it has none of) reads as missing: the pattern's own default.
TEST(TextureNetworks, NonFiniteColoursOfAPatternFallBackToItsDefaults)
{
    const float nan = std::nanf("");
    for (const char *name : {"color1", "color2"}) {
        SCOPED_TRACE(name);
        testsupport::MessageCapture messages;
        const std::string texture = "shader \"vyr_noise\" 2 {\n  scale 0.1\n}\n";
        const Picture p = render(sceneText(diffuseOver(texture), quadMesh()), 16, 2, 5, setOnTexture(name, {nan, nan, nan}));
        for (float v : p.rgba)
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_GT(p.grey(8, 8), 0.05f);
    }
}

// The material graph writes NaN as a sentinel: into a label's edge mask
// when its node has no colour, into a gradient's first stop when the input
// it feeds holds no value. The picture stays finite.
TEST(TextureNetworks, TheGraphsNanSentinelsRenderFinite)
{
    const float nan = std::nanf("");
    auto firstStopNan = [nan](vyrScene *scene) {
        vyrShader *texture = on(surfaceOf(scene), "base_color");
        ASSERT_NE(texture, nullptr);
        void *slot = vyr_shader_parameter_slot(texture, vyr_shader_parameter_find(texture, "stop_colors"));
        ASSERT_NE(slot, nullptr);
        vyrArray_value stops;
        std::memcpy(&stops, slot, sizeof stops);
        ASSERT_GE(stops.count, 1u);
        std::fill_n(static_cast<float *>(stops.data), 4, nan);
    };
    const struct {
        const char *name;
        std::string texture;
        std::function<void(vyrScene *)> edit;
    } cases[] = {
        {"edge mask", "shader \"vyr_edge_mask\" 2 {\n}\n", setOnTexture("color", {nan, nan, nan, nan})},
        {"gradient", "shader \"vyr_color_gradient\" 2 {\n  stop_colors rgba[2](0, 0, 0, 1, 1, 1, 1, 1)\n"
                     "  stop_location float[2](0.0, 1.0)\n}\n", firstStopNan},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageCapture messages;
        const Picture p = render(sceneText(diffuseOver(c.texture), quadMesh()), 16, 2, 5, c.edit);
        for (float v : p.rgba)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(TextureNetworks, WhiteFurnaceHoldsWithTexturesOnEveryInput)
{
    testsupport::TempDir dir;
    auto plain = [&](const char *name, float v) {
        return writeImage(dir, name, 4, 4, [v](int, int) { return vyrColor(v); });
    };
    const std::string white = plain("white.png", 1.f), black = plain("black.png", 0.f);
    const std::string stripes =
        writeImage(dir, "stripes.png", 8, 8, [](int x, int) { return vyrColor(x < 4 ? 0.f : 1.f); });
    auto texture = [](int id, const std::string &file) {
        return "shader \"__texture\" " + std::to_string(id) + " {\n  texture \"" + file + "\"\n}\n";
    };
    const std::string shaders =
        texture(10, white) + texture(11, white) + texture(12, black) +
        texture(15, white) + texture(16, black) + texture(17, stripes) +
        "shader \"rtrt_surface\" 3 {\n  base_color rgb(0.2, 0.2, 0.2)\n  specular 1\n  metallic 0.5\n"
        "  emission rgb(1, 1, 1)\n  link base_color @10\n  link roughness @11\n  link metallic @12\n"
        "  link opacity @15\n  link emission @16\n}\n"
        "shader \"vyr_bumpmap\" 1 {\n  bumpmap @17\n  \"shader\" @3\n  bump_scale 20.0\n}\n";
    constexpr int kSize = 32;
    const std::string place = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1)";
    testsupport::MessageCapture messages;
    // The surface's specular weight and transmission take no sub shader in
    // scene text: the black texture of its metallic goes on them too.
    auto moreLinks = [](vyrScene *scene) {
        vyrShader *surface = on(surfaceOf(scene), "shader");
        ASSERT_NE(surface, nullptr);
        vyrShader *black = on(surface, "metallic");
        ASSERT_NE(black, nullptr);
        for (const char *name : {"specular", "transmission"})
            vyr_set_subshader(surface, vyr_shader_parameter_find(surface, name), black);
    };
    const Picture p =
        render(sceneText(shaders, meshText(sphereMesh(96, 48)), "1, 1, 1", place), kSize, 32, 5, moreLinks);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0) << messages.all();
    double sum = 0;
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            sum += p.grey(x, y);
    EXPECT_NEAR(sum / 64, 1.0, 0.02);
}

TEST(TextureNetworks, SelfReferenceAndDepthAreRefusedNamingTheMaterial)
{
    // A chain of inverts deeper than a network may nest.
    std::string chain = "shader \"vyr_color_invert\" 100 {\n  color rgb(0.5, 0.5, 0.5)\n}\n";
    for (int i = 101; i < 140; ++i)
        chain += "shader \"vyr_color_invert\" " + std::to_string(i) + " {\n  link color @" + std::to_string(i - 1) +
                 "\n}\n";
    const std::string deep = chain + "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n"
                                     "  link base_color @139\n}\n";
    {
        testsupport::MessageCapture messages;
        Scene scene;
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(scene.scene, sceneText(deep, quadMesh()), error)) << error;
        const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, 8, 8);
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, "\"Textured\""), 1) << messages.all();
        for (const vyr::pt::Material &m : desc.materials)
            EXPECT_EQ(m.textures, nullptr);
    }
    // Two inverts feeding each other, made by editing the parsed scene.
    const std::string pair = "shader \"vyr_color_invert\" 2 {\n  color rgb(0.5, 0.5, 0.5)\n}\n"
                             "shader \"vyr_color_invert\" 4 {\n  link color @2\n}\n"
                             "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n"
                             "  link base_color @4\n}\n";
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene.scene, sceneText(pair, quadMesh()), error)) << error;
    const vyrMaterial *material = vyr_material_get(scene.scene, 0);
    ASSERT_NE(material, nullptr);
    vyrShader *surface = material->shader;
    ASSERT_NE(surface, nullptr);
    vyrShader *outer = vyr_shader_parameter_get_subshader(surface, vyr_shader_parameter_find(surface, "base_color"));
    ASSERT_NE(outer, nullptr);
    vyrShader *inner = vyr_shader_parameter_get_subshader(outer, vyr_shader_parameter_find(outer, "color"));
    ASSERT_NE(inner, nullptr);
    vyr_set_subshader(inner, vyr_shader_parameter_find(inner, "color"), outer);
    testsupport::MessageCapture messages;
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, 16, 16);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "\"Textured\" refers to itself"), 1) << messages.all();
    for (const vyr::pt::Material &m : desc.materials)
        EXPECT_EQ(m.textures, nullptr);
}

// The quad with texture coordinates 0..2 both ways: four UDIM tiles.
std::string tiledQuadMesh()
{
    vyr::pt::Mesh m;
    m.positions = {{-1.5f, -1.5f, -5}, {1.5f, -1.5f, -5}, {1.5f, 1.5f, -5}, {-1.5f, 1.5f, -5}};
    m.uvs = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return meshText(m);
}

TEST(TextureNetworks, UdimTilesShowWhereTheirCoordinatesFall)
{
    testsupport::TempDir dir;
    const vyrColor colours[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    std::string files;
    for (int i = 0; i < 4; ++i) {
        const vyrColor c = colours[i];
        files += (i ? ", \"" : "\"") +
                 writeImage(dir, "tile" + std::to_string(i) + ".png", 2, 2, [c](int, int) { return c; }) + "\"";
    }
    // Tiles (0, 0), (1, 0), (0, 1), (1, 1).
    const std::string tiles = "shader \"vyr_tiled_texturemap\" 2 {\n  textures text[4](" + files +
                              ")\n  tileu int[4](0, 1, 0, 1)\n  tilev int[4](0, 0, 1, 1)\n}\n";
    constexpr int kSize = 32;
    const Picture p = render(sceneText(diffuseOver(tiles), tiledQuadMesh()), kSize, 2);
    // u grows to the right, v upwards: tile (0, 0) bottom left.
    const int probes[4][2] = {{10, 22}, {22, 22}, {10, 10}, {22, 10}};
    for (int i = 0; i < 4; ++i) {
        const vyrColor got = p.at(probes[i][0], probes[i][1]);
        EXPECT_NEAR(got.r, colours[i].r, 0.05f) << "tile " << i;
        EXPECT_NEAR(got.g, colours[i].g, 0.05f) << "tile " << i;
        EXPECT_NEAR(got.b, colours[i].b, 0.05f) << "tile " << i;
    }
}

TEST(TextureNetworks, SequenceShowsTheFrameOfTheRenderTime)
{
    testsupport::TempDir dir;
    const vyrColor colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::string list;
    for (int i = 0; i < 3; ++i) {
        const vyrColor c = colours[i];
        list += (i ? ", \"" : "\"") +
                writeImage(dir, "frame_" + std::to_string(i + 1) + ".png", 2, 2, [c](int, int) { return c; }) + "\"";
    }
    const std::string pattern = "texture \"" + dir.file("frame_#.png") + "\"\n  frame_count 3\n  frame_rate 1.0\n";
    const std::string frames = "frames text[3](" + list + ")\n";
    // Times in seconds; past the played run the last frame stays. Blending
    // mixes a frame into the next by the time between them.
    const struct {
        std::string values;
        float time;
        vyrColor expected;
    } cases[] = {
        {pattern, 0.5f, colours[0]},
        {pattern, 1.5f, colours[1]},
        {pattern, 2.5f, colours[2]},
        {pattern, 7.f, colours[2]},
        {frames + "  duration 3\n", 0.5f, colours[0]},
        {frames + "  duration 3\n", 1.5f, colours[1]},
        {frames + "  duration 3\n", 2.5f, colours[2]},
        {frames + "  duration 3\n  start_time 2\n", 2.5f, colours[0]},
        {frames + "  duration 3\n  repeat_count 2\n", 1.75f, colours[0]},
        {frames + "  duration 3\n  repeat_count 2\n", 9.f, colours[2]},
        {frames + "  duration 3\n  enabled false\n", 2.5f, colours[0]},
        {frames + "  duration 3\n  blend_frames true\n", 0.5f, {0.5f, 0.5f, 0.f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values + " at " + std::to_string(c.time));
        const std::string sequence = "shader \"sequence_rgba\" 2 {\n  " + c.values + "}\n";
        const Picture p = render(sceneText(diffuseOver(sequence), quadMesh()), 16, 1, 5,
                                 [&](vyrScene *scene) { vyr_scene_options(scene)->current_time = c.time; });
        const vyrColor got = p.at(8, 8);
        EXPECT_NEAR(got.r, c.expected.r, 0.05f);
        EXPECT_NEAR(got.g, c.expected.g, 0.05f);
        EXPECT_NEAR(got.b, c.expected.b, 0.05f);
    }
}

TEST(TextureNetworks, LabelStackShowsEachLayerWhereItCovers)
{
    testsupport::TempDir dir;
    // Thirds along u: the first label covers the left, the second the right,
    // both over the material last in the list.
    const std::string left = writeImage(dir, "left.png", 3, 1, [](int x, int) { return vyrColor(x == 0 ? 1.f : 0.f); });
    const std::string right = writeImage(dir, "right.png", 3, 1, [](int x, int) { return vyrColor(x == 2 ? 1.f : 0.f); });
    const std::string shaders =
        "shader \"rtrt_surface\" 3 {\n  base_color rgb(1, 0, 0)\n  specular 0\n}\n"
        "shader \"__texture\" 4 {\n  texture \"" + left + "\"\n}\n"
        "shader \"rtrt_surface\" 5 {\n  base_color rgb(0, 1, 0)\n  specular 0\n  link opacity @4\n}\n"
        "shader \"vyr_label\" 6 {\n  \"shader\" @5\n}\n"
        "shader \"__texture\" 7 {\n  texture \"" + right + "\"\n}\n"
        "shader \"rtrt_surface\" 8 {\n  base_color rgb(0, 0, 1)\n  specular 0\n  link opacity @7\n}\n"
        "shader \"vyr_label\" 9 {\n  \"shader\" @8\n}\n"
        "shader \"vyr_composite\" 1 {\n  shaders [@6, @9, @3]\n}\n";
    constexpr int kSize = 48;
    const Picture p = render(sceneText(shaders, quadMesh()), kSize, 2);
    // The quad spans pixels 4..43; the thirds' middles.
    const struct {
        int x;
        vyrColor expected;
    } probes[] = {{11, {0, 1, 0}}, {24, {1, 0, 0}}, {37, {0, 0, 1}}};
    for (const auto &probe : probes) {
        const vyrColor got = p.at(probe.x, 24);
        EXPECT_NEAR(got.r, probe.expected.r, 0.06f) << probe.x;
        EXPECT_NEAR(got.g, probe.expected.g, 0.06f) << probe.x;
        EXPECT_NEAR(got.b, probe.expected.b, 0.06f) << probe.x;
    }
    EXPECT_GT(p.grey(24, 24), 0.3f) << "the stack itself is opaque";
}

// Quarters along u: the top label covers the first two by its opacity map,
// the one under it the middle two by its picture's alpha alone; the
// material shows in the last. Where they overlap the first label of the
// list lies on top, and a ray's hit names the label on top there (1-based),
// 0 where none covers.
TEST(TextureNetworks, TheFirstLabelLiesOnTopAndAHitNamesTheLabelThatCoversIt)
{
    testsupport::TempDir dir;
    const std::string top = writeImage(dir, "top.png", 4, 1, [](int x, int) { return vyrColor(x < 2 ? 1.f : 0.f); });
    vyrImage_data cut;
    cut.width = 4;
    cut.height = 1;
    cut.channels = 4;
    for (int x = 0; x < 4; ++x)
        cut.pixels.insert(cut.pixels.end(), {0.f, 0.f, 1.f, x == 1 || x == 2 ? 1.f : 0.f});
    const std::string below = dir.file("below.png");
    std::string error;
    ASSERT_TRUE(vyr_image_save(below, "png", cut, &error)) << error;
    const std::string shaders =
        "shader \"rtrt_surface\" 3 {\n  base_color rgb(1, 0, 0)\n  specular 0\n}\n"
        "shader \"__texture\" 4 {\n  texture \"" + top + "\"\n}\n"
        "shader \"rtrt_surface\" 5 {\n  base_color rgb(0, 1, 0)\n  specular 0\n  link opacity @4\n}\n"
        "shader \"vyr_label\" 6 {\n  \"shader\" @5\n}\n"
        "shader \"__texture\" 7 {\n  texture \"" + below + "\"\n}\n"
        "shader \"rtrt_surface\" 8 {\n  base_color rgb(0, 0, 1)\n  specular 0\n  link base_color @7\n}\n"
        "shader \"vyr_label\" 9 {\n  \"shader\" @8\n}\n"
        "shader \"vyr_composite\" 1 {\n  shaders [@6, @9, @3]\n}\n";
    constexpr int kSize = 48;
    const std::string text = sceneText(shaders, quadMesh());
    const Picture p = render(text, kSize, 2);
    // The quad spans pixels 4..43; the quarters' middles, and the label on
    // top at each.
    const struct {
        int x;
        vyrColor expected;
        int32_t label;
    } probes[] = {{9, {0, 1, 0}, 1}, {19, {0, 1, 0}, 1}, {29, {0, 0, 1}, 2}, {39, {1, 0, 0}, 0}};
    for (const auto &probe : probes) {
        const vyrColor got = p.at(probe.x, 24);
        EXPECT_NEAR(got.r, probe.expected.r, 0.06f) << probe.x;
        EXPECT_NEAR(got.g, probe.expected.g, 0.06f) << probe.x;
        EXPECT_NEAR(got.b, probe.expected.b, 0.06f) << probe.x;
    }

    Scene scene;
    ASSERT_TRUE(vyr_scene_parse_text(scene.scene, text, error)) << error;
    auto records = std::make_shared<vyrTrace_world>();
    vyr::pt::World world;
    world.setScene(vyr_scene_to_pt(scene.scene, kSize, kSize, records.get()));
    records->world = &world;
    vyr_scene_set_trace_world(scene.scene, records);
    for (const auto &probe : probes) {
        SCOPED_TRACE(probe.x);
        vyrRay ray;
        ray.scene = scene.scene;
        ray.context = vyr_ray_context();
        ray.direction = {-1.5 + 3.0 * (probe.x - 4 + 0.5) / 40.0, 0.1, -5.0};
        ASSERT_TRUE(ray.intersect());
        ASSERT_NE(ray.hit_material, nullptr);
        int32_t label = -1;
        EXPECT_EQ(vyr_call_info_shader(&ray, ray.hit_material->shader, VYR_INFO_LABEL_LAYER, &label), probe.label);
        if (probe.label > 0) {
            EXPECT_EQ(label, probe.label);
        }
    }
    vyrRay missed;
    missed.scene = scene.scene;
    missed.context = vyr_ray_context();
    missed.direction = {0, 1, 0};
    EXPECT_EQ(vyr_call_info_shader(&missed, vyr_material_get(scene.scene, 0)->shader, VYR_INFO_LABEL_LAYER, nullptr), 0);
    vyr_scene_set_trace_world(scene.scene, nullptr);
}

TEST(TextureNetworks, VertexColoursShowTheMeshsColourSetAcrossEachTriangle)
{
    // The quad's corners red, green, blue and white (counter-clockwise from
    // the bottom left), its triangles 0 1 2 and 0 2 3.
    const vyr::pt::Vec4 corners[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    vyr::pt::Mesh coloured;
    coloured.positions = {{-1.5f, -1.5f, -5}, {1.5f, -1.5f, -5}, {1.5f, 1.5f, -5}, {-1.5f, 1.5f, -5}};
    coloured.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    coloured.colors.assign(corners, corners + 4);
    coloured.indices = {0, 1, 2, 0, 2, 3};
    auto shaders = [](int set) {
        return diffuseOver("shader \"vyr_vertex_color\" 2 {\n  channel " + std::to_string(set) + "\n}\n");
    };
    constexpr int kSize = 48;
    const Picture p = render(sceneText(shaders(0), meshText(coloured)), kSize, 2);
    // The quad's 3 units at 5 under a vertical view of 40 degrees: its
    // half-width in pixels.
    const float half = 1.5f / (5.f * std::tan(20.f * 3.1415927f / 180.f)) * kSize / 2;
    const int probes[][2] = {{8, 40}, {40, 40}, {40, 8}, {8, 8}, {24, 24}, {30, 38}, {12, 20}};
    for (const auto &probe : probes) {
        const float u = (probe[0] + 0.5f - kSize / 2) / (2 * half) + 0.5f;
        const float v = 0.5f - (probe[1] + 0.5f - kSize / 2) / (2 * half);
        // Barycentric weights of the triangle the point falls in.
        const bool lower = u >= v;
        const vyr::pt::Vec4 &a = corners[0], &b = corners[lower ? 1 : 2], &c = corners[lower ? 2 : 3];
        const float wb = lower ? u - v : u, wc = lower ? v : v - u, wa = 1 - wb - wc;
        const vyrColor expected(a.x * wa + b.x * wb + c.x * wc, a.y * wa + b.y * wb + c.y * wc,
                                a.z * wa + b.z * wb + c.z * wc);
        const vyrColor got = p.at(probe[0], probe[1]);
        EXPECT_NEAR(got.r, expected.r, 0.05f) << probe[0] << "," << probe[1];
        EXPECT_NEAR(got.g, expected.g, 0.05f) << probe[0] << "," << probe[1];
        EXPECT_NEAR(got.b, expected.b, 0.05f) << probe[0] << "," << probe[1];
    }

    // A mesh without a colour set, and a set the meshes do not carry, read
    // white; the second is said once.
    testsupport::MessageCapture messages;
    const Picture plain = render(sceneText(shaders(0), quadMesh()), 16, 1);
    const Picture other = render(sceneText(shaders(1), meshText(coloured)), 16, 1);
    for (const Picture *q : {&plain, &other}) {
        const vyrColor c = q->at(8, 8);
        EXPECT_NEAR(c.r, 1.f, 0.03f);
        EXPECT_NEAR(c.g, 1.f, 0.03f);
        EXPECT_NEAR(c.b, 1.f, 0.03f);
    }
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "the tracer leaves out colour set 1"), 1) << messages.all();
}

// "Blend with colour" multiplies an image texture with the material's
// colour, of each kind of image texture that has the switch.
TEST(TextureNetworks, BlendWithColourTintsTheImageByTheMaterialsColour)
{
    testsupport::TempDir dir;
    const std::string white = writeImage(dir, "white.png", 2, 2, [](int, int) { return vyrColor(1.f); });
    const struct {
        const char *type, *blendSwitch;
    } cases[] = {{"__texture", "blend_color"}, {"__texture_map", "modulate"}, {"triplanar", "blend_color"}};
    const vyrColor tint(1.f, 0.5f, 0.25f);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        for (const bool on : {false, true}) {
            const std::string shaders = std::string("shader \"") + c.type + "\" 2 {\n  texture \"" + white + "\"\n  " +
                                        c.blendSwitch + (on ? " true" : " false") +
                                        "\n}\n"
                                        "shader \"rtrt_surface\" 1 {\n  base_color rgb(1, 0.5, 0.25)\n  specular 0\n"
                                        "  roughness 1\n  link base_color @2\n}\n";
            const vyrColor got = middle(render(sceneText(shaders, quadMesh()), 32, 2));
            const vyrColor expected = on ? tint : vyrColor(1.f);
            EXPECT_NEAR(got.r, expected.r, 0.04f) << on;
            EXPECT_NEAR(got.g, expected.g, 0.04f) << on;
            EXPECT_NEAR(got.b, expected.b, 0.04f) << on;
        }
    }
}

// A label's edge mask: the label's colour where its opacity map covers, read
// by the mask's mode; the material below elsewhere.
TEST(TextureNetworks, EdgeMaskShowsTheLabelWhereItsOpacityMapCovers)
{
    testsupport::TempDir dir;
    // White in the left third of u, black elsewhere.
    const std::string left = writeImage(dir, "left.png", 3, 1, [](int x, int) { return vyrColor(x == 0 ? 1.f : 0.f); });
    auto shaders = [&](int mode, const char *width) {
        return "shader \"rtrt_surface\" 3 {\n  base_color rgb(1, 0, 0)\n  specular 0\n}\n"
               "shader \"__texture\" 4 {\n  texture \"" + left + "\"\n}\n"
               "shader \"vyr_edge_mask\" 5 {\n  color rgba(0, 0, 1, 1)\n  opacity @4\n  mode " +
               std::to_string(mode) + "\n  width " + width + "\n}\n"
               "shader \"rtrt_surface\" 6 {\n  base_color rgb(0, 1, 0)\n  specular 0\n  link base_color @5\n}\n"
               "shader \"vyr_label\" 7 {\n  \"shader\" @6\n}\n"
               "shader \"vyr_composite\" 1 {\n  shaders [@7, @3]\n}\n";
    };
    const vyrColor red(1, 0, 0), blue(0, 0, 1);
    const struct {
        int mode;
        vyrColor leftThird, rest;
    } cases[] = {{2, blue, red}, {3, red, blue}};
    constexpr int kSize = 48;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const Picture p = render(sceneText(shaders(c.mode, "0"), quadMesh()), kSize, 2);
        // The quad spans pixels 4..43; the thirds' middles.
        const struct {
            int x;
            vyrColor expected;
        } probes[] = {{11, c.leftThird}, {24, c.rest}, {37, c.rest}};
        for (const auto &probe : probes) {
            const vyrColor got = p.at(probe.x, 24);
            EXPECT_NEAR(got.r, probe.expected.r, 0.06f) << probe.x;
            EXPECT_NEAR(got.g, probe.expected.g, 0.06f) << probe.x;
            EXPECT_NEAR(got.b, probe.expected.b, 0.06f) << probe.x;
        }
    }

    // On a material of its own, the mask cuts the surface where it does
    // not cover; the width it does not show is said once.
    const std::string alone = "shader \"__texture\" 4 {\n  texture \"" + left + "\"\n}\n"
                              "shader \"vyr_edge_mask\" 5 {\n  color rgba(0, 0, 1, 1)\n  opacity @4\n}\n"
                              "shader \"rtrt_surface\" 1 {\n  base_color rgb(0, 1, 0)\n  specular 0\n"
                              "  link base_color @5\n}\n";
    testsupport::MessageCapture messages;
    const Picture p = render(sceneText(alone, quadMesh()), kSize, 8);
    const vyrColor label = p.at(11, 24), hole = p.at(30, 24);
    EXPECT_NEAR(label.b, 1.f, 0.06f);
    EXPECT_LT(label.r, 0.06f) << "the label's colour";
    EXPECT_NEAR(hole.r, 1.f, 0.06f) << "the white background through the cut";
    EXPECT_NEAR(hole.g, 1.f, 0.06f);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "the tracer leaves out the edge mask's width"), 1) << messages.all();
}

TEST(TextureNetworks, LegacyPlacementRendersAsItsUpgrade)
{
    testsupport::TempDir dir;
    const std::string image = coordinateImage(dir);
    // The legacy projection, its placement, and the current mapping the
    // upgrade makes of it: UV as it is, the sphere and the camera shifted by
    // half a repeat.
    const struct {
        const char *name;
        int legacy, current;
        float shiftOffset;
    } cases[] = {{"UV", 3, 4, 0.f}, {"sphere", 5, 3, 0.5f}, {"camera", 7, 5, 0.5f}};
    const std::string sphere = meshText(sphereMesh(96, 48));
    const std::string place = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1)";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char legacy[512], current[512];
        std::snprintf(legacy, sizeof legacy,
                      "shader \"__texture_map\" 2 {\n  texture \"%s\"\n  project %d\n  scale_u 0.5\n"
                      "  scale_v 0.75\n  shift_u 0.1\n  shift_v -0.2\n  angle 30.0\n}\n",
                      image.c_str(), c.legacy);
        std::snprintf(current, sizeof current,
                      "shader \"__texture\" 2 {\n  texture \"%s\"\n  uv_projection %d\n  uv_scale_u 0.5\n"
                      "  uv_scale_v 0.75\n  uv_shift_u %g\n  uv_shift_v %g\n  uv_angle 30.0\n}\n",
                      image.c_str(), c.current, 0.1f + c.shiftOffset, -0.2f + c.shiftOffset);
        constexpr int kSize = 32;
        const Picture a = render(sceneText(diffuseOver(legacy), sphere, "1, 1, 1", place), kSize, 4);
        const Picture b = render(sceneText(diffuseOver(current), sphere, "1, 1, 1", place), kSize, 4);
        double diff = 0, sum = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            for (int k = 0; k < 3; ++k) {
                diff += std::fabs(a.rgba[i + size_t(k)] - b.rgba[i + size_t(k)]);
                sum += b.rgba[i + size_t(k)];
            }
        EXPECT_LT(diff / sum, 0.01);
        // And the placement shows: not the unplaced image.
        const Picture plain =
            render(sceneText(diffuseOver("shader \"__texture\" 2 {\n  texture \"" + image + "\"\n}\n"), sphere,
                             "1, 1, 1", place),
                   kSize, 4);
        double moved = 0;
        for (size_t i = 0; i < a.rgba.size(); ++i)
            moved += std::fabs(a.rgba[i] - plain.rgba[i]);
        EXPECT_GT(moved / sum, 0.1);
    }
}

TEST(TextureNetworks, WhatTheTracerLeavesOutIsSaidOnceNamingTheMaterial)
{
    // A volume map on the opacity and on the roughness: one message.
    const std::string shaders = "shader \"vyr_volume\" 2 {\n  density 2.0\n}\n"
                                "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n"
                                "  link opacity @2\n  link roughness @2\n}\n";
    testsupport::MessageCapture messages;
    const Picture p = render(sceneText(shaders, quadMesh()), 16, 1);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "\"Textured\": the tracer leaves out the texture \"vyr_volume\""), 1)
        << messages.all();
    EXPECT_NEAR(p.grey(8, 8), 0.3f, 0.02f) << "the constants render";
}

TEST(TextureNetworks, TheRadialBrushingSaysOnceWhatOfItsRadiusAndVariationItLeavesOut)
{
    const std::string limit = "the tracer leaves out the radial brushing's radius limit";
    const std::string noise = "the tracer leaves out the radial brushing's angular and distortion noise";
    const struct {
        const char *params;
        int limits, noises;
    } cases[] = {
        // The radius and falloff count only with the limit.
        {"  radius 0.3\n  radius_falloff 0.5\n  distortion_noise_scale 3.0\n", 0, 0},
        {"  limit_radius true\n", 1, 0},
        {"  angular_noise 0.2\n", 0, 1},
        {"  limit_radius true\n  distortion_noise 0.4\n", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        const std::string shaders = std::string("shader \"vyr_brushed_solid\" 2 {\n") + c.params +
                                    "}\nshader \"rtrt_surface\" 1 {\n  link base_color @2\n  link roughness @2\n}\n";
        testsupport::MessageCapture messages;
        const Picture p = render(sceneText(shaders, quadMesh()), 8, 1);
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, limit), c.limits) << messages.all();
        EXPECT_EQ(messages.count(VYR_MSG_WARNING, noise), c.noises) << messages.all();
        for (float v : p.rgba)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(TextureNetworks, SequenceFrameNamesFollowThePattern)
{
    EXPECT_EQ(vyrTexture_network::frameFile("shot_###.png", 7), "shot_007.png");
    EXPECT_EQ(vyrTexture_network::frameFile("shot.%04d.exr", 12), "shot.0012.exr");
    EXPECT_EQ(vyrTexture_network::frameFile("shot%d.png", 3), "shot3.png");
    EXPECT_EQ(vyrTexture_network::frameFile("still.png", 3), "still.png");
    EXPECT_EQ(vyrTexture_network::frameFile("odd%s.png", 3), "odd%s.png");
}

}  // namespace

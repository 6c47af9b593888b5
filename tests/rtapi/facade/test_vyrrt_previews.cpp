/*
 * Checks material previews, small RGBA images of one material on a sphere or on the geometry of a
 * preview file. Most tests go through the API object in a fixed order: begin, then one or more
 * renders, then end. Begin changes the live scene's options, camera and illumination module, and
 * end has to put them back, so many checks compare the scene before, between and after these
 * calls. Later tests drive the preview class directly with a counting illumination module, or use
 * two API objects, one lending its materials and the other holding the preview geometry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "facadetest.h"
#include "rtapi/settings/vyrrt_illum.h"
#include "rtapi/render/vyrrt_preview.h"
#include "rtapi/render/vyrrt_preview_workers.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/render/vyrpreviewsphere.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

using facadetest::CubeApi;
using testsupport::MessageCapture;

// Side of the square previews in pixels. The centre pixel is (16, 16) and the disc reaches about
// 14 pixels from it, so the corners, more than 21 pixels away, lie outside.
constexpr uint32_t kSize = 32;

// Four bytes per pixel, row after row: pixel (16, 16) starts at byte (16 * 32 + 16) * 4 = 2112.
// The fill value 7 is neither of the alpha values the tests expect, 0 and 255, so pixels that a
// render leaves untouched fail the alpha checks.
struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize * kSize * 4, 7);
    const uint8_t *at(uint32_t x, uint32_t y) const { return &bytes[(y * kSize + x) * 4]; }
};

// The accessors look into the live scene at each call. A reference from options() therefore shows
// what begin, render and end do to the scene, without being fetched again.
class Previews : public CubeApi {
protected:
    vyrScene *scene() { return m_api->scene_get(); }
    vyrScene_options &options() { return *vyr_scene_options(scene()); }
    vyrMaterial *material(uint32_t id) { return vyr_material_get(scene(), id); }
    // Leaves begin and end to the caller, so one test can render several materials in one preview
    // and another can call it with no preview open.
    Image render(vyrMaterial *m, float unit = 0.f)
    {
        Image image;
        m_api->material_sphere_render(m, kSize, kSize, image.bytes.data(), unit);
        return image;
    }
};

TEST_F(Previews, SphereShowsEachMaterialAsACentredDisc)
{
    ASSERT_TRUE(m_api->material_sphere_begin(0));
    const Image red = render(material(0));
    const Image grey = render(material(1));
    m_api->material_sphere_end();

    const uint8_t *centre = red.at(kSize / 2, kSize / 2);
    EXPECT_EQ(centre[3], 255);
    EXPECT_GT(centre[0], centre[1] + 20) << "the cube's red paint";
    // Alpha must be written as 0 outside the disc; a render that skipped these pixels would leave
    // the 7 of the fill.
    for (const auto corner : {red.at(0, 0), red.at(kSize - 1, 0), red.at(0, kSize - 1), red.at(kSize - 1, kSize - 1)})
        EXPECT_EQ(corner[3], 0);
    const uint8_t *other = grey.at(kSize / 2, kSize / 2);
    EXPECT_EQ(other[3], 255);
    EXPECT_NEAR(other[0], other[1], 12) << "the grey ground material";
    // Compares the three colour bytes and leaves out alpha, which is 255 in both images.
    EXPECT_NE(std::memcmp(centre, other, 3), 0);
}

// Under an even environment alone a matte sphere would be one flat disc;
// the preview's key light shades it from its centre to its rim.
TEST_F(Previews, AMatteSphereIsShadedFromItsCentreToItsRim)
{
    ASSERT_TRUE(m_api->material_sphere_begin(0));
    const Image red = render(material(0));
    m_api->material_sphere_end();

    // Sum of the three colour bytes, from 0 to 765, so that the shading check does not depend on
    // one channel.
    auto brightness = [](const uint8_t *p) { return int(p[0]) + int(p[1]) + int(p[2]); };
    const uint8_t *centre = red.at(kSize / 2, kSize / 2);
    ASSERT_EQ(centre[3], 255);
    EXPECT_GT(centre[0], centre[1] + 20) << "still red";
    // The disc is about 14 pixels across its radius; 12 out is near the rim.
    constexpr uint32_t kRim = 12;
    // The pixels (4, 16), (28, 16), (16, 4) and (16, 28), about 0.86 of the radius from the
    // centre. Testing four sides shows a falloff towards the whole rim and not just a gradient
    // across the disc.
    const uint8_t *rim[] = {red.at(kSize / 2 - kRim, kSize / 2), red.at(kSize / 2 + kRim, kSize / 2),
                            red.at(kSize / 2, kSize / 2 - kRim), red.at(kSize / 2, kSize / 2 + kRim)};
    for (const uint8_t *p : rim) {
        EXPECT_EQ(p[3], 255) << "inside the disc";
        EXPECT_LT(brightness(p) + 20, brightness(centre)) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        EXPECT_GT(p[0], p[1]) << "the rim is red too";
    }
}

// A mirror shows what surrounds it: the scene's blue sky, not its own white.
TEST(PreviewMirror, AMirrorSphereShowsTheEnvironment)
{
    // The mirror scene is the cube fixture with one material rewritten as text. The search string
    // must match the file exactly, line break and indentation included.
    std::string text = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
    const std::string grey = "base_color rgb(0.6, 0.6, 0.6)\n  roughness 0.9";
    // Stops here if the fixture has changed, because replace() throws when it is given npos as its
    // position.
    ASSERT_NE(text.find(grey), std::string::npos);
    text.replace(text.find(grey), grey.size(), "base_color rgb(1, 1, 1)\n  roughness 0.02\n  metallic 1");
    testsupport::TempDir dir;
    const std::string scene = dir.file("mirror.qsn");
    testsupport::writeFile(scene, text);
    // An API object of its own, as the shared fixture loads the unmodified cube. The steps run in
    // the order init, scene_load, setup.
    facadetest::ApiPtr api = facadetest::newApi();
    ASSERT_EQ(api->init(facadetest::record(facadetest::executablePath(), scene.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(api->scene_load(scene.c_str()), VYR_RT_SUCCESS);
    ASSERT_EQ(api->setup(false), VYR_RT_SUCCESS);

    ASSERT_TRUE(api->material_sphere_begin(0));
    Image mirror;
    api->material_sphere_render(vyr_material_get(api->scene_get(), 1), kSize, kSize, mirror.bytes.data(), 0.f);
    api->material_sphere_end();
    // The fixture's sky is rgb(0.55, 0.7, 0.95); a white diffuse sphere would
    // show a dim tint of it instead.
    const float sky[] = {0.55f, 0.7f, 0.95f};
    // The centre and a pixel 13 rows above it reflect different directions. Both must give the sky
    // colour, about (140, 179, 242) in bytes, within 8 steps.
    for (const auto *pixel : {mirror.at(kSize / 2, kSize / 2), mirror.at(kSize / 2, 3)}) {
        EXPECT_EQ(pixel[3], 255);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], sky[c] * 255.f, 8) << "channel " << c;
    }
}

TEST_F(Previews, SphereTypesAndEndRestoreTheScene)
{
    // These values differ from those the preview sets, so the checks after end can tell a restored
    // value from one that was left over.
    vyrScene_options &o = options();
    o.meter_scale = 2.5f;
    o.scale = 3.f;
    o.indirect_depth = 3;
    const int32_t width = o.width, height = o.height;
    vyrCamera *camera = vyr_camera_get(scene());
    // A copy, not a reference: begin moves this same camera, and a reference would follow it to
    // the preview position.
    const vyrVector position = camera->position;
    vyrIllum_api *module = vyr_get_illum_api(scene());
    vyrImage_sampler *sampler = vyr_get_image_sampler(scene());

    const struct {
        int32_t type, samples;
        const char *filter;
        float width;
    } cases[] = {{1, 4, "box", 2.f}, {2, 16, "gauss", 1.5f}, {7, 9, "box", 1.5f}};
    // Three rounds on one scene also show that end leaves it fit for the next begin.
    for (const auto &c : cases) {
        ASSERT_TRUE(m_api->material_sphere_begin(c.type));
        EXPECT_EQ(o.samples_per_pixel, c.samples) << c.type;
        EXPECT_STREQ(o.pixel_filter, c.filter);
        EXPECT_FLOAT_EQ(o.filter_width, c.width);
        EXPECT_FLOAT_EQ(o.meter_scale, 10.f);
        EXPECT_FLOAT_EQ(o.scale, 1.f);
        // While the preview is open, bit 0x4 is set and bit 0x2 is clear; after end both are clear
        // again.
        EXPECT_EQ(o.flags & 0x6u, 0x4u);
        EXPECT_DOUBLE_EQ(camera->position.z, -10.0);
        EXPECT_EQ(vyr_get_illum_api(scene()), static_cast<vyrIllum_api *>(m_api->fast_illum()));
        // The render writes its own size into the scene options, as the next check shows, so end
        // has to restore width and height as well as what begin changed.
        render(material(0), 4.f);
        EXPECT_EQ(o.width, int32_t(kSize));
        m_api->material_sphere_end();

        EXPECT_EQ(o.width, width);
        EXPECT_EQ(o.height, height);
        EXPECT_EQ(o.indirect_depth, 3);
        EXPECT_FLOAT_EQ(o.meter_scale, 2.5f);
        EXPECT_FLOAT_EQ(o.scale, 3.f);
        EXPECT_EQ(o.samples_per_pixel, 1);
        EXPECT_STREQ(o.pixel_filter, "box");
        EXPECT_EQ(o.flags & 0x6u, 0u);
        EXPECT_DOUBLE_EQ(camera->position.x, position.x);
        EXPECT_DOUBLE_EQ(camera->position.z, position.z);
        EXPECT_EQ(vyr_get_illum_api(scene()), module);
        EXPECT_EQ(vyr_get_image_sampler(scene()), sampler);
        // Nothing may stay pushed on the scene, and the session must no longer count as rendering,
        // or the next begin would be refused.
        EXPECT_EQ(vyr_pushed_group(scene()), nullptr);
        EXPECT_FALSE(m_api->session()->image_render_active.load());
    }
}

TEST_F(Previews, MeterScaleAndScaleFollowTheMaterialAndTheCall)
{
    ASSERT_TRUE(m_api->material_sphere_begin(1));
    vyrMaterial *mold = material(0);
    // The material's own name pointer is kept and put back before the preview ends, so that the
    // scene is not left holding a string literal.
    char *name = mold->name;
    // The mould name gives scale 1 with unit 3. The plain name gives 10 for the units 0, NAN and 3
    // alike, so there the unit makes no difference.
    const struct {
        const char *name;
        float unit, scale;
    } cases[] = {{"Mold-Tech MT-11000", 3.f, 1.f}, {"Cube paint", 0.f, 10.f}, {"Cube paint", NAN, 10.f},
                 {"Cube paint", 3.f, 10.f}};
    for (const auto &c : cases) {
        // A marker that the render has to overwrite. Without it the 10 from one case would let the
        // next one pass even if the render set nothing.
        options().scale = -1.f;
        mold->name = const_cast<char *>(c.name);
        render(mold, c.unit);
        EXPECT_FLOAT_EQ(options().scale, c.scale) << c.name << " " << c.unit;
        EXPECT_FLOAT_EQ(options().meter_scale, 10.f) << "the kept meter scale comes back after the render";
    }
    mold->name = name;
    m_api->material_sphere_end();
}

TEST_F(Previews, BrightnessAndGammaFollowTheOptions)
{
    ASSERT_TRUE(m_api->material_sphere_begin(1));
    // The byte is read before the temporary image dies at the end of the statement; keeping the
    // pointer from at() instead would leave it dangling.
    const uint8_t plain = render(material(1)).at(kSize / 2, kSize / 2)[0];
    options().gain = 0.25f;
    const uint8_t dim = render(material(1)).at(kSize / 2, kSize / 2)[0];
    // Gain goes back to 1 first, so the third render differs from the plain one by gamma alone.
    options().gain = 1.f;
    options().gamma = 2.2f;
    const uint8_t lifted = render(material(1)).at(kSize / 2, kSize / 2)[0];
    m_api->material_sphere_end();
    EXPECT_LT(dim, plain);
    EXPECT_GT(lifted, plain);
}

TEST_F(Previews, RefusalsAndMisuseOnlyWarn)
{
    // The capture spans the whole test and its counts add up: the render gives the first warning
    // and the end call the second one with the same text.
    MessageCapture messages;
    render(material(0));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Sphere rendering not initialized\n"), 1);
    m_api->material_sphere_end();
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Sphere rendering not initialized\n"), 2);

    // Sets the flag by hand to act as a running image render. It must be cleared again below, or
    // the later begin would be refused too.
    m_api->session()->image_render_active.store(true);
    EXPECT_FALSE(m_api->material_sphere_begin(0));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "Cannot render material sphere while rendering\n"), 1);
    m_api->session()->image_render_active.store(false);

    ASSERT_TRUE(m_api->material_sphere_begin(0));
    // A null material is reported but does not close the preview, so the end call below is still
    // due.
    render(nullptr);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Rendering null material?\n"), 1);
    m_api->material_sphere_end();
}

TEST_F(Previews, RealtimeLoopRendersTheSceneAgainAfterAPreview)
{
    ASSERT_EQ(m_api->render_begin(), 1);
    // The loop runs at 24 by 24, unlike the 32 by 32 preview, so the two renders do not share a
    // size.
    m_api->realtime_sampler()->set_resolution(24, 24);
    ASSERT_TRUE(m_api->material_sphere_begin(1));
    // Begin makes the running loop give way; after end the loop must take up the scene again and
    // deliver the frame fetched below.
    EXPECT_TRUE(m_api->session()->render_yielded.load());
    const Image disc = render(material(0));
    EXPECT_EQ(disc.at(kSize / 2, kSize / 2)[3], 255);
    m_api->material_sphere_end();

    vyr::pt::FloatFrame frame;
    facadetest::takeFrame(*m_api, 4, frame);
    m_api->render_stop();
    ASSERT_GE(frame.info.samples, 4u);
    // The cube's camera sees sky, cube and ground, not the sphere's view.
    EXPECT_GT(facadetest::redSpread(frame), 0.05f);
}

TEST(PreviewWorkers, JitterGridSizeAndByteConversion)
{
    // The grid side is the whole part of the square root and at least 1: 15 samples give 3, since
    // 4 * 4 would exceed 15, and 0 or -4 give 1.
    const struct {
        int32_t samples, n;
    } grids[] = {{16, 4}, {15, 3}, {9, 3}, {1, 1}, {0, 1}, {-4, 1}};
    for (const auto &g : grids)
        EXPECT_EQ(vyrRT_preview_jitter_worker::grid_size(g.samples), g.n) << g.samples;

    // The arguments are the value, the gain and the inverse gamma. Results are clamped to 0 to
    // 255: 2 * 0.25 = 0.5 lands near 128, while 0.25 raised to 1 / 2.2 is about 0.53 and lands
    // above it.
    EXPECT_EQ(vyrRT_preview_worker::channel_byte(0.f, 1.f, 1.f), 0);
    EXPECT_EQ(vyrRT_preview_worker::channel_byte(-3.f, 1.f, 1.f), 0);
    EXPECT_EQ(vyrRT_preview_worker::channel_byte(4.f, 1.f, 1.f), 255);
    EXPECT_NEAR(vyrRT_preview_worker::channel_byte(2.f, 0.25f, 1.f), 128, 2);
    EXPECT_GT(vyrRT_preview_worker::channel_byte(0.25f, 1.f, 1.f / 2.2f), 128);
    EXPECT_EQ(vyrRT_preview_worker::seed_base(2, 1), (8u - 1u) * 347u + 65537u);
}

// Counts the traces of a scene preview.
class CountingIllum : public vyrIllum_api {
public:
    // Answers each ray with white and full coverage, so the preview's pixels have a known value
    // and the trace count depends on the sample grid alone.
    int32_t compute_radiance(vyrColor *out, vyrRay *ray) override
    {
        ++traces;
        *out = vyrColor(1.f);
        ray->coverage = 1.f;
        return 1;
    }
    void init_frame(vyrScene *) override { ++frames; }
    void init(vyrScene *) override {}
    int32_t compute_environment(vyrColor *out, vyrRay *) override
    {
        *out = vyrColor(0.f);
        return 1;
    }
    // Atomic, so the count stays right even if several workers trace at the same time.
    std::atomic<int> traces{0};
    std::atomic<int> frames{0};
};

// Lets a unique_ptr release the scene through the library's own delete function.
struct SceneFree {
    void operator()(vyrScene *scene) const { vyr_scene_delete(scene); }
};

// A parse error is recorded as a failure, but the scene is returned all the same, because ASSERT
// macros cannot be used in a function that returns a value.
std::unique_ptr<vyrScene, SceneFree> previewScene(const char *fixture)
{
    std::unique_ptr<vyrScene, SceneFree> scene(vyr_scene_new());
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_file(scene.get(), testsupport::fixturePath(fixture).c_str(), error)) << error;
    return scene;
}

TEST(ScenePreview, SamplesPickTheGridAndTheMaterialIsRequired)
{
    auto scene = previewScene("scenes/preview_ball.qsn");
    CountingIllum counting;
    // The preview traces through the module registered under this name; if it used another one,
    // the trace counts below would stay at 0.
    vyr_add_renderer(scene.get(), "rtrt_material_render", &counting, nullptr);
    // Traces per pixel are the square of the grid side: 15 samples give a 3 by 3 grid, so 9 per
    // pixel and 36 for the 2 by 2 image.
    const struct {
        int32_t samples, traces;
    } cases[] = {{16, 16}, {15, 9}, {1, 1}, {0, 1}};
    for (const auto &c : cases) {
        vyrRT_preview preview;
        ASSERT_TRUE(preview.scene_begin(scene.get(), c.samples));
        EXPECT_FALSE(preview.sphere_mode());
        EXPECT_STREQ(vyr_camera_get(scene.get())->name, "view_ball");
        ASSERT_NE(preview.render_material_target(), nullptr);
        // Reset after scene_begin, so that the count covers render_material alone.
        counting.traces = 0;
        std::vector<uint8_t> bytes(2 * 2 * 4);
        preview.render_material(scene.get(), preview.render_material_target(), 2, 2, 0.f, bytes.data());
        EXPECT_EQ(counting.traces.load(), 4 * c.traces) << c.samples;
        EXPECT_EQ(bytes[3], 255);
        EXPECT_EQ(bytes[0], 255);
        preview.end(scene.get(), nullptr);
        // The scene's own sample count must be back, since the next case starts a new preview on
        // the same scene.
        EXPECT_EQ(vyr_scene_options(scene.get())->samples_per_pixel, 1);
    }
}

TEST(ScenePreview, WithoutMaterialBeginFailsAndLeavesTheOptions)
{
    auto scene = previewScene("scenes/preview_ball_nomaterial.qsn");
    vyrScene_options &o = *vyr_scene_options(scene.get());
    // Distinct values set beforehand, so that options changed by the failing begin and not put
    // back would show.
    o.flags = 0x2;
    o.trace_depth = 3;
    MessageCapture messages;
    vyrRT_preview preview;
    EXPECT_FALSE(preview.scene_begin(scene.get(), 16));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot find correct material in material geometry file\n"), 1);
    EXPECT_EQ(o.flags, 0x2u);
    EXPECT_EQ(o.trace_depth, 3);
    EXPECT_EQ(o.samples_per_pixel, 1);
}

} // namespace

namespace {

// A material-library page's own API object showing the cube's materials on
// the preview file's geometry.
class ScenePreviewApi : public Previews {
protected:
    // The base class must run first, since it provides the executable and scene paths used here.
    // The second object then loads the same cube, which its preview later replaces.
    void SetUp() override
    {
        Previews::SetUp();
        m_page = facadetest::newApi();
        ASSERT_EQ(m_page->init(facadetest::record(m_exe, m_scene.c_str())), VYR_RT_SUCCESS);
        ASSERT_EQ(m_page->scene_load(m_scene.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_page->setup(false), VYR_RT_SUCCESS);
    }
    // The material passed in belongs to the other object's scene, while the geometry and the
    // render belong to this one.
    Image renderOnPage(vyrMaterial *m)
    {
        Image image;
        m_page->material_scene_render(m, kSize, kSize, image.bytes.data(), 0.f);
        return image;
    }
    facadetest::ApiPtr m_page;
};

TEST_F(ScenePreviewApi, RendersAnotherScenesMaterialOnThePreviewGeometry)
{
    const std::string ball = testsupport::fixturePath("scenes/preview_ball.qsn");
    // The second round shows that a page can open the preview again after closing it.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(m_page->material_scene_begin(ball.c_str(), 1)) << round;
        EXPECT_EQ(vyr_object_from_id(m_page->scene_get(), 12), nullptr) << "the cube scene is gone";
        const Image red = renderOnPage(material(0));
        const Image grey = renderOnPage(material(1));
        m_page->material_scene_end();
        const uint8_t *centre = red.at(kSize / 2, kSize / 2);
        EXPECT_EQ(centre[3], 255);
        // The preview file brings no light, so only coverage shows here.
        EXPECT_EQ(grey.at(kSize / 2, kSize / 2)[3], 255);
        EXPECT_EQ(red.at(0, 0)[3], 0) << "the ball's quad covers only the middle";
    }
    // The page's object renders its scene previews again and the cube's own
    // object was never touched.
    ASSERT_TRUE(m_api->material_sphere_begin(0));
    EXPECT_EQ(render(material(0)).at(kSize / 2, kSize / 2)[3], 255);
    m_api->material_sphere_end();
}

TEST_F(ScenePreviewApi, BadFilesFailWithTheirMessage)
{
    MessageCapture messages;
    const std::string none = testsupport::fixturePath("scenes/preview_ball_nomaterial.qsn");
    EXPECT_FALSE(m_page->material_scene_begin(none.c_str(), 1));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot find correct material in material geometry file\n"), 1);
    // End is also called after a begin that failed, and the good file below must still open
    // afterwards.
    m_page->material_scene_end();

    testsupport::TempDir dir;
    const std::string broken = dir.path() + "/broken.qsn";
    std::FILE *f = std::fopen(broken.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // A header line followed by a block that is never closed, so the file opens but cannot be
    // parsed.
    std::fputs("//---tovrin:oss:010---\nmaterial \"Material\" {\n", f);
    std::fclose(f);
    EXPECT_FALSE(m_page->material_scene_begin(broken.c_str(), 1));
    EXPECT_EQ(messages.count(VYR_MSG_ERROR, "Cannot read material file \"" + broken + "\"\n"), 1);
    m_page->material_scene_end();

    // An earlier failure does not refuse a good file.
    const std::string ball = testsupport::fixturePath("scenes/preview_ball.qsn");
    ASSERT_TRUE(m_page->material_scene_begin(ball.c_str(), 1));
    EXPECT_EQ(renderOnPage(material(0)).at(kSize / 2, kSize / 2)[3], 255);
    m_page->material_scene_end();
}

} // namespace

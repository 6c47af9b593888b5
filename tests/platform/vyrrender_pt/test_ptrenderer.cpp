#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "support/testsupport.h"
#include "ptbatchsteps.h"
#include "ptmaterials.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/pt/pthalf.h"
#include "vyrrender/pt/ptpng.h"
#include "vyrrender/pt/ptrenderer.h"

using namespace vyr::pt;

namespace {

RenderSettings stillSettings(int threads = 0)
{
    RenderSettings s;
    s.interactive = false;
    s.threads = threads;
    s.seed = 11;
    return s;
}

FloatFrame renderFrames(Renderer &r, int passes)
{
    for (int i = 0; i < passes; ++i)
        EXPECT_TRUE(r.renderPass());
    FloatFrame f;
    EXPECT_TRUE(r.takeFrame(f));
    return f;
}

// Root-mean-square difference of the colour channels.
double rmse(const FloatFrame &a, const FloatFrame &b)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = a.rgba[i] - b.rgba[i];
        sum += d * d;
        ++n;
    }
    return std::sqrt(sum / double(n));
}

SceneDesc furnace(const Material &m, const Environment &env)
{
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 96, 48)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.materials = {m};
    s.environment = env;
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    return s;
}

}  // namespace

TEST(PtRenderer, WhiteFurnaceGivesBackTheEnvironment)
{
    // A closed object that neither absorbs nor emits, in uniform light of
    // radiance 1, looks exactly like its surroundings.
    const Material white = ptmaterials::whiteDiffuse();
    const Material glass = ptmaterials::clearGlass();
    // A black surface three quarters cut away lets 0.75 x 0.75 through its
    // front and back.
    Material sieve;
    sieve.baseColor = vyrColor(0.f);
    sieve.specularWeight = 0.f;
    sieve.opacity = 0.25f;
    Environment plain;
    plain.color = vyrColor(1.f);
    Environment map;
    map.width = 32;
    map.height = 16;
    map.rgb.assign(32 * 16 * 3, 0.5f);
    map.intensity = 2.f;
    const struct {
        const char *name;
        Material m;
        Environment env;
        double expected;
    } cases[] = {{"diffuse, plain colour", white, plain, 1.0},
                 {"diffuse, map", white, map, 1.0},
                 {"glass", glass, plain, 1.0},
                 {"cut away", sieve, plain, 0.5625}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = stillSettings();
        settings.maxDepth = 32;
        Renderer r(settings);
        r.setResolution(32, 32);
        r.setScene(furnace(c.m, c.env));
        const FloatFrame f = renderFrames(r, 64);
        // The middle 8 x 8 pixels all look through the sphere.
        double sum = 0;
        for (int y = 12; y < 20; ++y)
            for (int x = 12; x < 20; ++x) {
                const float *px = &f.rgba[(size_t(y) * 32 + x) * 4];
                sum += (px[0] + px[1] + px[2]) / 3.0;
            }
        EXPECT_NEAR(sum / 64, c.expected, 0.015);
    }
}

TEST(PtRenderer, CoarseSmoothSpheresKeepAllTheirLight)
{
    // Every diffuse path in a white furnace carries exactly the
    // environment's radiance, however far the interpolated normals of a
    // coarse sphere are from its facets: a pixel below 1 is energy lost at
    // the rims. Glass must not lose its rims either.
    const Material white = ptmaterials::whiteDiffuse();
    const Material glass = ptmaterials::clearGlass();
    Environment plain;
    plain.color = vyrColor(1.f);
    for (const Material &m : {white, glass}) {
        SCOPED_TRACE(m.transmission > 0 ? "glass" : "diffuse");
        SceneDesc scene = furnace(m, plain);
        scene.meshes = {fixtures::makeSphere(1.f, 10, 5)};
        RenderSettings settings = stillSettings();
        settings.maxDepth = 64;
        Renderer r(settings);
        r.setResolution(32, 32);
        r.setScene(scene);
        const FloatFrame f = renderFrames(r, 16);
        float darkest = 1.f;
        double mean = 0;
        for (size_t i = 0; i < f.rgba.size(); ++i)
            if (i % 4 != 3) {
                darkest = std::min(darkest, f.rgba[i]);
                mean += f.rgba[i];
            }
        mean /= double(f.rgba.size()) * 0.75;
        // Glass paths caught by total internal reflection about the
        // interpolated normals, circling inside, would darken the rims.
        EXPECT_GT(darkest, 0.99f);
        EXPECT_GT(mean, 0.999);
    }
}

TEST(PtRenderer, FurnacesUnderAMapWithASunGiveWhatTheMapHolds)
{
    // A convex sphere seen orthographically against black under the sunny
    // sky map: its picture's sum over the disc is known from the map alone.
    // A mirror-like white conductor sends each bit of the disc to the
    // sphere of directions evenly, so it shows the map's mean; a diffuse
    // one the map weighted by the Lambert sphere's phase function,
    // (2/3)(sin a + (pi - a) cos a) / pi^2 for light at angle a from the
    // view. With roulette from the first bounce, grey 0.5 gives half of
    // white's. Light and BSDF sampling weighted wrongly, or a density that
    // is not the one sampled, show as a sum off the mark.
    const Environment sky = fixtures::makeSky(256, 128, true);
    EnvironmentMap map;
    map.set(sky);
    double mean = 0, phase = 0, solidAngle = 0;
    const int rows = 1024, columns = 2048;
    for (int y = 0; y < rows; ++y) {
        const double theta = kPi * (y + 0.5) / rows;
        for (int x = 0; x < columns; ++x) {
            const double phi = 2 * kPi * (x + 0.5) / columns;
            const Vec3 d(float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                         float(std::sin(theta) * std::sin(phi)));
            const double dw = std::sin(theta) * (kPi / rows) * (2 * kPi / columns);
            const double a = std::acos(std::clamp(double(d.z), -1.0, 1.0));  // the camera looks along -z
            const double l = luminance(map.radiance(d));
            mean += l * dw;
            phase += l * dw * (2.0 / 3.0) * (std::sin(a) + (kPi - a) * std::cos(a)) / (kPi * kPi);
            solidAngle += dw;
        }
    }
    mean /= solidAngle;
    Material conductor;
    conductor.baseColor = vyrColor(1.f);
    conductor.metallic = 1.f;
    conductor.roughness = 0.1f;
    Material grey = ptmaterials::whiteDiffuse();
    grey.baseColor = vyrColor(0.5f);
    const struct {
        const char *name;
        Material m;
        int rouletteDepth;
        double expected;
    } cases[] = {{"white diffuse", ptmaterials::whiteDiffuse(), 3, phase},
                 {"grey diffuse, roulette", grey, 1, 0.5 * phase},
                 {"white conductor", conductor, 3, mean}};
    const int size = 48;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDesc scene = furnace(c.m, sky);
        scene.meshes = {fixtures::makeSphere(1.f, 192, 96)};
        scene.background.visible = false;
        scene.camera.orthographic = true;
        scene.camera.orthoHeight = 2.2f;
        RenderSettings settings = stillSettings();
        settings.maxDepth = 8;
        settings.rouletteDepth = c.rouletteDepth;
        Renderer r(settings);
        r.setResolution(size, size);
        r.setScene(scene);
        const FloatFrame f = renderFrames(r, 512);
        double sum = 0;
        for (int px = 0; px < size * size; ++px)
            sum += luminance(Vec3(f.rgba[size_t(px) * 4], f.rgba[size_t(px) * 4 + 1], f.rgba[size_t(px) * 4 + 2]));
        const double pixelArea = (2.2 / size) * (2.2 / size);
        EXPECT_NEAR(sum * pixelArea / kPi / c.expected, 1.0, 0.01);
    }
}

TEST(PtRenderer, ConvergedPictureMatchesTheStoredReference)
{
    // converged_cube.bin: 16384 passes of this scene at 48 x 36 by the
    // renderer of independent random samples; "VYRPTREF", width and height
    // as int32, then RGB floats row by row, all little-endian. Changes to
    // the sampling must leave the converged picture as it is.
    const int w = 48, h = 36;
    std::ifstream in(std::string(VYR_TEST_DATA_DIR) + "/pt/converged_cube.bin", std::ios::binary);
    char magic[8];
    int32_t size[2];
    in.read(magic, 8);
    in.read(reinterpret_cast<char *>(size), sizeof size);
    ASSERT_TRUE(in && std::string(magic, 8) == "VYRPTREF" && size[0] == w && size[1] == h);
    std::vector<float> reference(size_t(w) * h * 3);
    in.read(reinterpret_cast<char *>(reference.data()), std::streamsize(reference.size() * sizeof(float)));
    ASSERT_TRUE(in);

    SceneDesc scene = fixtures::cubeScene();
    scene.environment = fixtures::makeSky(256, 128, false);
    RenderSettings settings = stillSettings();
    settings.seed = 5;
    Renderer r(settings);
    r.setResolution(w, h);
    r.setScene(scene);
    const FloatFrame f = renderFrames(r, 256);

    // The whole picture, and blocks of 8 x 6 pixels for what a mean hides.
    double mean = 0, referenceMean = 0, worstBlock = 0;
    for (int by = 0; by < h; by += 6)
        for (int bx = 0; bx < w; bx += 8) {
            double sum = 0, referenceSum = 0;
            for (int y = by; y < by + 6; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        sum += f.rgba[(size_t(y) * w + x) * 4 + c];
                        referenceSum += reference[(size_t(y) * w + x) * 3 + c];
                    }
            mean += sum;
            referenceMean += referenceSum;
            worstBlock = std::max(worstBlock, std::fabs(sum - referenceSum) / referenceSum);
        }
    EXPECT_NEAR(mean / referenceMean, 1.0, 1e-3);
    EXPECT_LT(worstBlock, 0.01);
}

TEST(PtRenderer, ErrorFallsAsPassesAccumulate)
{
    const SceneDesc scene = fixtures::cubeScene();
    auto render = [&](int passes) {
        Renderer r(stillSettings());
        r.setResolution(48, 36);
        r.setScene(scene);
        RenderSettings other = stillSettings();
        other.seed = 99;  // the reference must not share the test images' samples
        if (passes > 64)
            r.setSettings(other);
        return renderFrames(r, passes);
    };
    const FloatFrame reference = render(1024);
    const double e4 = rmse(render(4), reference);
    const double e64 = rmse(render(64), reference);
    EXPECT_LT(e64, e4 * 0.5) << e4 << " " << e64;
}

// An environment read while the meshes' BVHs are built gives the world a
// description holding it gives, and stays in the description a later
// rebuild starts from. Meshes of several sizes are then built out of order
// and on several threads.
TEST(PtRenderer, EnvironmentReadBesideTheMeshBuildsIsTheWholeScenesOne)
{
    SceneDesc scene = fixtures::productScene();
    ASSERT_GT(scene.environment.width, 0);
    const Mesh extra[] = {fixtures::makeBox(0.5f), fixtures::makeTorusKnot(0.4f, 0.1f, 120, 12),
                          fixtures::makePlane(0.3f), fixtures::makeTorusKnot(0.3f, 0.1f, 300, 16)};
    for (const Mesh &mesh : extra) {
        const double x = -2.0 + double(scene.meshes.size());
        scene.instances.push_back({uint32_t(scene.meshes.size()), 1, fixtures::turnThenMove(0, x, 0.4, 1.0)});
        scene.meshes.push_back(mesh);
    }
    enum Read { Whole, Beside, Never };
    auto render = [&](Read read) {
        Renderer r(stillSettings());
        r.setResolution(40, 30);
        SceneDesc withoutMap = scene;
        withoutMap.environment = Environment();
        if (read == Whole)
            r.setScene(scene);
        else
            r.setScene(std::move(withoutMap), [&](Environment &e) {
                if (read == Beside)
                    e = scene.environment;
            });
        const FloatFrame first = renderFrames(r, 2);
        r.setMaterials(scene.materials);
        return std::pair{first, renderFrames(r, 2)};
    };
    const auto whole = render(Whole), beside = render(Beside), never = render(Never);
    EXPECT_TRUE(whole.first.rgba == beside.first.rgba);
    EXPECT_TRUE(whole.second.rgba == beside.second.rgba);
    EXPECT_FALSE(whole.first.rgba == never.first.rgba) << "the map shows";
}

// New objects over the meshes the world has keep their BVHs and give the
// picture a whole new scene gives; other meshes are refused.
TEST(PtRenderer, ObjectsOverTheSameMeshesKeepTheirBvhs)
{
    const SceneDesc scene = fixtures::cubeScene();
    SceneDesc edited = scene;
    ASSERT_FALSE(edited.materials.empty());
    edited.materials.front().baseColor = {0.1f, 0.8f, 0.1f};
    Renderer r(stillSettings());
    r.setResolution(40, 30);
    r.setScene(scene);
    const FloatFrame before = renderFrames(r, 2);
    const std::shared_ptr<const World> first = r.worldShared();
    ASSERT_TRUE(r.setObjects(SceneDesc(edited)));
    const FloatFrame after = renderFrames(r, 2);
    const std::shared_ptr<const World> second = r.worldShared();
    ASSERT_NE(second, first);
    EXPECT_EQ(&second->mesh(0), &first->mesh(0)) << "meshes shared";
    EXPECT_EQ(second->accel().meshScene(0), first->accel().meshScene(0)) << "BVHs shared";
    EXPECT_FALSE(after.rgba == before.rgba);

    Renderer whole(stillSettings());
    whole.setResolution(40, 30);
    whole.setScene(edited);
    EXPECT_TRUE(renderFrames(whole, 2).rgba == after.rgba);

    SceneDesc reshaped = edited;
    reshaped.meshes.front().indices.resize(reshaped.meshes.front().indices.size() - 3);
    SceneDesc fewer = edited;
    fewer.meshes.pop_back();
    for (SceneDesc *other : {&reshaped, &fewer}) {
        EXPECT_FALSE(r.setObjects(SceneDesc(*other)));
        EXPECT_EQ(r.worldShared(), second) << "nothing changed";
    }
}

// Rebuilds over the same surroundings share the world before's
// environment map, tables and all, and give the picture a fresh renderer
// gives; a new environment gets a map of its own.
TEST(PtRenderer, RebuildsOverTheSameSurroundingsShareTheEnvironmentMap)
{
    SceneDesc scene = fixtures::cubeScene();
    scene.environment = fixtures::makeSky(64, 32, true);
    SceneDesc edited = scene;
    ASSERT_FALSE(edited.materials.empty());
    edited.materials.front().baseColor = {0.1f, 0.8f, 0.1f};
    auto fresh = [](const SceneDesc &desc) {
        Renderer whole(stillSettings());
        whole.setResolution(40, 30);
        whole.setScene(desc);
        return renderFrames(whole, 2);
    };
    const struct {
        const char *name;
        std::function<void(Renderer &)> rebuild;
    } cases[] = {
        {"materials", [&](Renderer &r) { r.setMaterials(edited.materials); }},
        {"lights", [&](Renderer &r) { r.setLights(edited.lights); }},
        {"instances", [&](Renderer &r) { r.setInstances(edited.instances); }},
        {"objects", [&](Renderer &r) { EXPECT_TRUE(r.setObjects(SceneDesc(edited))); }},
    };
    const FloatFrame want = fresh(edited);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Renderer r(stillSettings());
        r.setResolution(40, 30);
        r.setScene(scene);
        const std::shared_ptr<const World> first = r.worldShared();
        r.setMaterials(edited.materials);
        c.rebuild(r);
        EXPECT_NE(r.worldShared(), first);
        EXPECT_EQ(&r.worldShared()->environment(), &first->environment());
        EXPECT_TRUE(renderFrames(r, 2).rgba == want.rgba);

        SceneDesc brighter = edited;
        brighter.environment.intensity = 2.f;
        r.setEnvironment(brighter.environment);
        EXPECT_NE(&r.worldShared()->environment(), &first->environment());
        EXPECT_TRUE(renderFrames(r, 2).rgba == fresh(brighter).rgba);
    }
}

TEST(PtRenderer, SameSeedGivesTheSameImageOnAnyNumberOfThreads)
{
    auto render = [](int threads) {
        RenderSettings s = stillSettings(threads);
        s.interactive = true;
        Renderer r(s);
        r.setResolution(64, 48);
        r.setScene(fixtures::cubeScene());
        return renderFrames(r, 6);
    };
    // More threads than cores: workers the system holds back, the render
    // thread tracing ahead while it waits for them.
    const FloatFrame one = render(1), four = render(4), crowded = render(3 * WorkerPool::hardwareThreads());
    ASSERT_EQ(one.rgba.size(), four.rgba.size());
    EXPECT_TRUE(one.rgba == four.rgba);
    EXPECT_TRUE(one.rgba == crowded.rgba);
    EXPECT_EQ(one.info.samples, 4u);
}

TEST(PtRenderer, ARegionOverTheWholeFrameGivesTheSamePixelsBitForBit)
{
    // A full pass over the whole frame lays out its whole tiles' camera
    // rays its own way; a region over all of it takes the general way, as
    // do the tiles cut by the frame's right and bottom edges. Each pixel
    // traces the same path either way.
    auto render = [](bool region) {
        Renderer r(stillSettings(1));
        r.setResolution(37, 23);
        r.setScene(fixtures::cubeScene());
        if (region)
            r.setRegion(0, 37, 0, 23);
        return renderFrames(r, 2);
    };
    const FloatFrame whole = render(false), covered = render(true);
    ASSERT_EQ(whole.rgba.size(), size_t(37 * 23 * 4));
    EXPECT_TRUE(whole.rgba == covered.rgba);
}

// Workers trace the next pass's tiles while a pass ends and between passes,
// and so does the render thread while it waits for a worker (more threads
// than cores make it wait); whatever the render thread does between
// passes, every pass gives the frame a renderer on one thread (which traces
// nothing ahead) gives.
TEST(PtRenderer, TilesTracedAheadLeaveEveryFrameAsItWas)
{
    // kTwoAhead: a gap long enough to trace the next two passes whole.
    enum Step { kPass, kGap, kTwoAhead, kRestart, kCamera, kResize, kCancel, kSeed, kRegion, kEnvironment, kPreviewsOff };
    const struct {
        Step step;
        int passes;  // passes after it
    } steps[] = {{kPass, 6},   {kGap, 1},    {kGap, 1},   {kGap, 1},        {kTwoAhead, 1},    {kRestart, 6},
                 {kCamera, 6}, {kGap, 1},    {kResize, 6}, {kCancel, 3},    {kSeed, 6},        {kTwoAhead, 1},
                 {kRegion, 6}, {kEnvironment, 6}, {kPreviewsOff, 4}, {kGap, 1}, {kTwoAhead, 1}};
    RenderSettings settings = stillSettings(1);
    settings.interactive = true;
    Renderer one(settings);
    settings.threads = 4;
    Renderer four(settings);
    settings.threads = 3 * WorkerPool::hardwareThreads();
    Renderer crowded(settings);
    const SceneDesc scene = fixtures::cubeScene();
    const std::initializer_list<Renderer *> all = {&one, &four, &crowded};
    for (Renderer *r : all) {
        r->setResolution(64, 48);
        r->setScene(scene);
    }
    bool gapTracedAhead = false;
    int pass = 0;
    for (const auto &s : steps) {
        for (Renderer *r : all) {
            switch (s.step) {
            case kPass:
                break;
            case kGap:
            case kTwoAhead:
                break;
            case kRestart:
                r->restart();
                break;
            case kCamera: {
                r->setCamera(fixtures::lookAt({2.5f, 1.5f, 3.f}, {0, 0, 0}, 45.f));
                break;
            }
            case kResize:
                r->setResolution(72, 40);
                break;
            case kCancel:
                r->cancel();
                break;
            case kSeed: {
                RenderSettings changed = r->settings();
                changed.seed = 5;
                r->setSettings(changed);
                break;
            }
            case kRegion:
                r->setRegion(8, 56, 4, 30);
                break;
            case kEnvironment: {
                Environment env;
                env.color = vyrColor(0.6f);
                r->setEnvironment(env);
                break;
            }
            case kPreviewsOff: {
                RenderSettings changed = r->settings();
                changed.interactive = false;
                r->setSettings(changed);
                break;
            }
            }
        }
        if (s.step == kGap) {
            // Time for the workers to trace the next pass whole.
            const uint64_t before = four.tilesTracedAhead();
            for (int i = 0; i < 100 && !gapTracedAhead; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const bool rendered = one.renderPass();
                ASSERT_EQ(four.renderPass(), rendered);
                ASSERT_EQ(crowded.renderPass(), rendered);
                FloatFrame a, b, c;
                const bool taken = one.takeFrame(a);
                ASSERT_EQ(four.takeFrame(b), taken);
                ASSERT_EQ(crowded.takeFrame(c), taken);
                ASSERT_TRUE(a.rgba == b.rgba) << "pass " << pass;
                ASSERT_TRUE(a.rgba == c.rgba) << "pass " << pass;
                ++pass;
                gapTracedAhead = four.tilesTracedAhead() > before;
            }
        }
        if (s.step == kTwoAhead) {
            // Two passes in a row after the gap, each whole from tiles
            // traced ahead.
            const int tiles = ((four.width() + 15) / 16) * ((four.height() + 15) / 16);
            bool both = false;
            for (int i = 0; i < 100 && !both; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const uint64_t before = four.tilesTracedAhead();
                FloatFrame frames[3][2];
                for (int r = 0; r < 3; ++r) {
                    Renderer &renderer = *all.begin()[(r + 1) % 3];  // four first
                    for (int k = 0; k < 2; ++k) {
                        ASSERT_TRUE(renderer.renderPass());
                        ASSERT_TRUE(renderer.takeFrame(frames[r][k]));
                    }
                }
                both = four.tilesTracedAhead() - before == uint64_t(2 * tiles);
                for (int k = 0; k < 2; ++k, ++pass) {
                    ASSERT_TRUE(frames[0][k].rgba == frames[1][k].rgba) << "pass " << pass;
                    ASSERT_TRUE(frames[0][k].rgba == frames[2][k].rgba) << "pass " << pass;
                }
            }
            EXPECT_TRUE(both) << "the pass after the next was never traced ahead";
        }
        if (s.step == kCancel) {
            for (Renderer *r : all)
                EXPECT_FALSE(r->renderPass());
        }
        for (int i = 0; i < s.passes; ++i, ++pass) {
            SCOPED_TRACE(pass);
            const bool rendered = one.renderPass();
            FloatFrame a;
            const bool taken = one.takeFrame(a);
            for (Renderer *r : {&four, &crowded}) {
                ASSERT_EQ(r->renderPass(), rendered);
                FloatFrame b;
                ASSERT_EQ(r->takeFrame(b), taken);
                EXPECT_EQ(a.info.samples, b.info.samples);
                EXPECT_EQ(a.info.blockSize, b.info.blockSize);
                ASSERT_EQ(a.rgba.size(), b.rgba.size());
                ASSERT_TRUE(a.rgba == b.rgba);
            }
        }
    }
    EXPECT_TRUE(gapTracedAhead) << "no pass took tiles traced ahead";
    EXPECT_EQ(one.tilesTracedAhead(), 0u);
    // Whether the render thread traced ahead while a worker ended a pass is
    // the scheduler's choice, so it is not asserted here; the pool's own
    // test makes that case happen, and every frame above is compared.
}

// Work stopped ahead is not taken by the next pass, which traces every tile
// itself, as one thread does.
TEST(PtRenderer, WorkStoppedAheadLeavesTheNextPassToTraceItsOwnTiles)
{
    Renderer one(stillSettings(1)), four(stillSettings(4));
    for (Renderer *r : {&one, &four}) {
        r->setResolution(64, 48);
        r->setScene(fixtures::cubeScene());
        ASSERT_TRUE(r->renderPass());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    four.stopWorkAhead();
    const uint64_t before = four.tilesTracedAhead();
    FloatFrame a, b;
    ASSERT_TRUE(one.renderPass());
    ASSERT_TRUE(four.renderPass());
    ASSERT_TRUE(one.takeFrame(a));
    ASSERT_TRUE(four.takeFrame(b));
    EXPECT_EQ(four.tilesTracedAhead(), before);
    EXPECT_TRUE(a.rgba == b.rgba);
}

// Workers that run out of the next pass's tiles go on to the pass after it;
// a pass of a big image takes them much longer than copying a pass traced
// ahead, so two passes in a row after a gap both come whole from tiles
// traced ahead only if both were traced during the gap.
TEST(PtRenderer, WorkersTraceThePassAfterTheNextOnceItIsAllClaimed)
{
    Renderer one(stillSettings(1)), two(stillSettings(2));
    for (Renderer *r : {&one, &two}) {
        r->setResolution(256, 192);
        r->setScene(fixtures::cubeScene());
        ASSERT_TRUE(r->renderPass());
    }
    const uint64_t tiles = (256 / 16) * (192 / 16);
    bool both = false;
    for (int i = 0; i < 50 && !both; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const uint64_t before = two.tilesTracedAhead();
        FloatFrame frames[2][2];
        for (Renderer *r : {&two, &one})
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(r->renderPass());
                ASSERT_TRUE(r->takeFrame(frames[r == &one][k]));
            }
        both = two.tilesTracedAhead() - before == 2 * tiles;
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(frames[0][k].rgba == frames[1][k].rgba) << "try " << i << " pass " << k;
    }
    EXPECT_TRUE(both) << "the pass after the next was never traced whole ahead";
}

TEST(PtRenderer, FramesAreHandedOverOncePerPass)
{
    // Interactive passes after a restart: blocks halving down to single
    // pixels; a big image starts at 8x8, so its first pass traces no more
    // paths than a small one's.
    const struct {
        int width, height;
        std::vector<uint32_t> blocks;
    } cases[] = {{40, 24, {4, 2, 1, 1}}, {736, 720, {8, 4, 2, 1, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        RenderSettings s = stillSettings();
        s.interactive = true;
        Renderer r(s);
        r.setResolution(c.width, c.height);
        r.setScene(fixtures::cubeScene());
        FloatFrame f;
        Frame8 f8;
        EXPECT_FALSE(r.takeFrame(f));
        EXPECT_FALSE(r.takeFrame8(f8));
        const uint32_t previews = uint32_t(c.blocks.size()) - 2;
        for (uint32_t pass = 0; pass < c.blocks.size(); ++pass) {
            ASSERT_TRUE(r.renderPass());
            EXPECT_EQ(r.passCount(), pass + 1);
            ASSERT_TRUE(r.takeFrame(f));
            EXPECT_FALSE(r.takeFrame(f));
            ASSERT_TRUE(r.takeFrame8(f8));
            EXPECT_FALSE(r.takeFrame8(f8));
            EXPECT_EQ(f.info.serial, pass + 1);
            EXPECT_EQ(f8.info.serial, pass + 1);
            EXPECT_EQ(f.info.blockSize, c.blocks[pass]);
            EXPECT_EQ(f.info.samples, pass < previews ? 0u : pass - previews + 1);
            ASSERT_EQ(f.width, c.width);
            ASSERT_EQ(f8.rgba.size(), size_t(c.width) * c.height * 4);
            // A block's pixels all show its one sample.
            const uint32_t b = c.blocks[pass], w = uint32_t(c.width);
            for (uint32_t y = 0; y < uint32_t(c.height); ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(f.rgba[(y * w + x) * 4], f.rgba[(y / b * b * w + x / b * b) * 4]);
        }
    }
}

TEST(PtRenderer, PreviewBlocksShowTheirCornerAtAnySizeAndRegion)
{
    // A source that answers each path with where it starts: every pixel then
    // shows its block's corner, or black where that corner is outside the
    // region, partial blocks at the edges included. One renderer writes its
    // frames in the passes, two others on the take, every other pass each.
    struct Corner : RadianceSource {
        int width = 1, height = 1;
        PathResult trace(const World &, const Ray &, Rng &, RayCount &, uint32_t, uint32_t pixel) const override
        {
            return at(pixel);
        }
        PathResult at(uint32_t pixel) const
        {
            PathResult r;
            r.radiance = Vec3(float(pixel % uint32_t(width)) / float(width),
                              float(pixel / uint32_t(width)) / float(height), 0.25f);
            r.alpha = 1.f;
            return r;
        }
    };
    const struct {
        int width, height;
        int region[4];
        std::vector<uint32_t> blocks;
    } cases[] = {
        {37, 23, {5, 30, 3, 17}, {4, 2, 1}},
        {803, 661, {0, 0, 0, 0}, {8, 4, 2, 1}},
        {803, 661, {101, 795, 9, 654}, {8, 4, 2, 1}},
    };
    const ToneMapper tone;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " region from " << c.region[0]);
        auto source = std::make_shared<Corner>();
        source->width = c.width;
        source->height = c.height;
        std::unique_ptr<Renderer> renderers[3];
        for (auto &r : renderers) {
            RenderSettings s = stillSettings();
            s.interactive = true;
            r = std::make_unique<Renderer>(s);
            r->setResolution(c.width, c.height);
            r->setScene(fixtures::cubeScene());
            r->setRadianceSource(source);
            r->setRegion(c.region[0], c.region[1], c.region[2], c.region[3]);
        }
        renderers[0]->expectFrames(true, true);
        const bool everywhere = c.region[1] <= c.region[0];
        for (uint32_t pass = 0; pass < c.blocks.size(); ++pass) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(renderers[k]->renderPass());
                if (k > 0 && int(pass % 2) != k - 1)
                    continue;
                SCOPED_TRACE(testing::Message() << "pass " << pass << ", renderer " << k);
                FloatFrame f;
                Frame8 f8;
                ASSERT_TRUE(renderers[k]->takeFrame(f));
                ASSERT_TRUE(renderers[k]->takeFrame8(f8));
                ASSERT_EQ(f.info.blockSize, c.blocks[pass]);
                ASSERT_EQ(f.rgba.size(), size_t(c.width) * c.height * 4);
                ASSERT_EQ(f8.rgba.size(), f.rgba.size());
                const int b = int(c.blocks[pass]);
                size_t wrong = 0, firstWrong = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        const int cx = x / b * b, cy = y / b * b;
                        const bool shown = everywhere || (cx >= c.region[0] && cx < c.region[1] &&
                                                          cy >= c.region[2] && cy < c.region[3]);
                        PathResult want;
                        if (shown)
                            want = source->at(uint32_t(cy * c.width + cx));
                        const float v[4] = {want.radiance.x, want.radiance.y, want.radiance.z, want.alpha};
                        const size_t at = (size_t(y) * c.width + x) * 4;
                        bool ok = true;
                        for (int ch = 0; ch < 4; ++ch) {
                            const uint8_t byte = ch < 3 ? tone.toByte(v[ch]) : 255;
                            ok = ok && f.rgba[at + ch] == v[ch] && f8.rgba[at + ch] == byte;
                        }
                        if (!ok && wrong++ == 0)
                            firstWrong = at / 4;
                    }
                EXPECT_EQ(wrong, 0u) << "first at " << firstWrong % c.width << ", " << firstWrong / c.width;
            }
        }
    }
}

TEST(PtRenderer, FramesNobodyTookAreWrittenWhenTaken)
{
    // One renderer hands over both frames every pass, the other is read only
    // at the end: both give the same pictures of the last pass.
    auto renderer = [](bool interactive) {
        RenderSettings s = stillSettings();
        s.interactive = interactive;
        auto r = std::make_unique<Renderer>(s);
        r->setResolution(40, 24);
        r->setScene(fixtures::cubeScene());
        return r;
    };
    for (const bool interactive : {false, true}) {
        for (const int passes : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << "interactive " << interactive << ", " << passes << " passes");
            auto eager = renderer(interactive), idle = renderer(interactive);
            FloatFrame f, g;
            Frame8 f8, g8;
            for (int i = 0; i < passes; ++i) {
                ASSERT_TRUE(eager->renderPass());
                ASSERT_TRUE(eager->takeFrame(f));
                ASSERT_TRUE(eager->takeFrame8(f8));
                ASSERT_TRUE(idle->renderPass());
            }
            ASSERT_TRUE(idle->takeFrame(g));
            ASSERT_TRUE(idle->takeFrame8(g8));
            EXPECT_TRUE(f.rgba == g.rgba);
            EXPECT_TRUE(f8.rgba == g8.rgba);
            EXPECT_EQ(g.info.serial, uint64_t(passes));
            EXPECT_EQ(g.info.samples, f.info.samples);
            EXPECT_EQ(g8.info.blockSize, f8.info.blockSize);
            EXPECT_FALSE(idle->takeFrame(g));

            // A change of size before the take leaves the frame published.
            ASSERT_TRUE(idle->renderPass());
            idle->setResolution(8, 8);
            ASSERT_TRUE(idle->takeFrame(g));
            EXPECT_EQ(g.width, 40);
            EXPECT_EQ(g.info.serial, uint64_t(passes + 1));
        }
    }
}

// What a view takes at half precision is the float picture of the same pass
// converted and turned over, previews and full passes alike, whether the
// take resolves it or a change wrote it first.
TEST(PtRenderer, HalfFramesAreTheFloatPicturesTurnedOver)
{
    auto renderer = [] {
        RenderSettings s = stillSettings();
        s.interactive = true;
        auto r = std::make_unique<Renderer>(s);
        r->setResolution(40, 24);
        r->setScene(fixtures::cubeScene());
        return r;
    };
    auto floats = renderer(), halves = renderer();
    FloatFrame f;
    HalfFrame h;
    EXPECT_FALSE(halves->takeFrameOnWorkers(h));
    for (int pass = 1; pass <= 6; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(floats->renderPass());
        ASSERT_TRUE(halves->renderPass());
        // The last pass is taken after a change.
        if (pass == 6) {
            floats->setResolution(8, 8);
            halves->setResolution(8, 8);
        }
        ASSERT_TRUE(floats->takeFrameOnWorkers(f));
        ASSERT_TRUE(halves->takeFrameOnWorkers(h));
        EXPECT_FALSE(halves->takeFrameOnWorkers(h));
        ASSERT_EQ(h.width, 40);
        ASSERT_EQ(h.height, 24);
        ASSERT_EQ(h.rgba.size(), f.rgba.size());
        EXPECT_EQ(h.info.serial, f.info.serial);
        EXPECT_EQ(h.info.blockSize, f.info.blockSize);
        EXPECT_EQ(h.info.samples, f.info.samples);
        const size_t row = size_t(f.width) * 4;
        size_t wrong = 0;
        for (size_t y = 0; y < size_t(f.height); ++y)
            for (size_t i = 0; i < row; ++i)
                wrong += h.rgba[(size_t(f.height) - 1 - y) * row + i] != halfFromFloat(f.rgba[y * row + i]);
        EXPECT_EQ(wrong, 0u);
    }
}

// The rounding and clamping rules are the view's half textures' own (the
// GL library's half-float tests); here each finite half comes back as
// itself, one at a time and eight at a time.
TEST(PtHalf, EveryFiniteHalfComesBackAsItself)
{
    std::vector<float> values;
    std::vector<uint16_t> bits;
    for (uint32_t b = 0; b <= 0xffff; ++b)
        if ((b & 0x7c00) != 0x7c00) {
            values.push_back(floatFromHalf(uint16_t(b)));
            bits.push_back(uint16_t(b));
        }
    std::vector<uint16_t> back(values.size()), one(values.size());
    halvesFromFloats(values.data(), back.data(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        one[i] = halfFromFloat(values[i]);
    EXPECT_TRUE(back == bits);
    EXPECT_TRUE(one == bits);
}

// The exchange on its own: a picture is a number, which a change moves on.
// A kind a reader takes is written at a change that would lose its
// published picture; a kind nobody reads never is, and its first take
// waits for the next publish.
TEST(PtFrameExchange, AKindNobodyReadsIsNotWrittenAtAChange)
{
    float picture = 0.f, published = 0.f;
    int written8 = 0;
    // The numbers pass 255: a byte keeps their low bits.
    auto byte = [](float value) { return uint8_t(unsigned(value) & 255u); };
    auto write = [&](float value, FloatFrame *out, Frame8 *out8) {
        if (out)
            out->rgba.assign(4, value);
        if (out8) {
            out8->rgba.assign(4, byte(value));
            ++written8;
        }
    };
    FrameExchange exchange([&](FloatFrame *out, Frame8 *out8) { write(published, out, out8); });
    auto publish = [&] {
        picture += 1.f;
        exchange.publish([&](FloatFrame *out, Frame8 *out8) {
            published = picture;
            write(picture, out, out8);
        });
    };
    auto change = [&] { exchange.change([&] { picture += 100.f; }); };
    FloatFrame f;
    Frame8 f8;

    // The float layout's reader: float frames only, every publish.
    exchange.expect(true, false);
    for (int i = 0; i < 3; ++i) {
        publish();
        change();
        ASSERT_TRUE(exchange.take(f));
        EXPECT_EQ(f.rgba[0], published);
    }
    EXPECT_EQ(written8, 0);
    EXPECT_FALSE(exchange.take(f8)) << "the 8-bit picture was dropped at the change";

    // Taken once, the 8-bit kind keeps its published picture through a
    // change, until the reader leaves it out again.
    publish();
    ASSERT_TRUE(exchange.take(f8));
    EXPECT_EQ(f8.rgba[0], byte(published));
    publish();
    EXPECT_EQ(written8, 2) << "taken since the last publish: written by the pass";
    publish();
    change();
    EXPECT_EQ(written8, 3) << "written at the change";
    ASSERT_TRUE(exchange.take(f8));
    EXPECT_EQ(f8.rgba[0], byte(published)) << "the picture it was published with";
    exchange.expect(true, false);
    publish();
    publish();
    change();
    EXPECT_EQ(written8, 4);
    EXPECT_FALSE(exchange.take(f8));
    ASSERT_TRUE(exchange.take(f));
    EXPECT_EQ(f.rgba[0], published);
}

TEST(PtRenderer, ReaderThreadTakesFramesWhileThePassesRun)
{
    Renderer r(stillSettings());
    r.setResolution(64, 48);
    r.setScene(fixtures::cubeScene());
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<bool> consistent{true};
    std::thread reader([&] {
        FloatFrame f;
        Frame8 f8;
        uint64_t last = 0;
        while (!done.load()) {
            if (r.takeFrame(f)) {
                if (f.info.serial <= last || f.rgba.size() != size_t(64 * 48 * 4))
                    consistent = false;
                last = f.info.serial;
                ++taken;
            }
            r.takeFrame8(f8);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 20; ++i)
        r.renderPass();
    // Give a reader that was never scheduled its chance at the last frame.
    for (int i = 0; i < 2000 && taken.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done = true;
    reader.join();
    EXPECT_TRUE(consistent.load());
    EXPECT_GT(taken.load(), 0);
}

TEST(PtRenderer, RestartClearsTheAccumulation)
{
    Renderer r(stillSettings());
    r.setResolution(48, 32);
    r.setScene(fixtures::cubeScene());
    const FloatFrame first = renderFrames(r, 1);
    renderFrames(r, 5);
    EXPECT_EQ(r.samples(), 6u);

    r.restart();
    const FloatFrame again = renderFrames(r, 1);
    EXPECT_EQ(again.info.samples, 1u);
    EXPECT_TRUE(again.rgba == first.rgba) << "nothing of the earlier passes is left";

    // A change restarts by itself: without light the picture is black at once.
    r.setEnvironment(Environment());
    const FloatFrame dark = renderFrames(r, 1);
    EXPECT_EQ(dark.info.samples, 1u);
    for (size_t i = 0; i < dark.rgba.size(); ++i)
        ASSERT_EQ(dark.rgba[i], i % 4 == 3 ? dark.rgba[i] : 0.f);
}

TEST(PtRenderer, CancelEndsAPassWithoutATrace)
{
    Renderer r(stillSettings());
    r.setResolution(32, 32);
    r.setScene(fixtures::cubeScene());
    ASSERT_TRUE(r.renderPass());
    FloatFrame f;
    ASSERT_TRUE(r.takeFrame(f));

    // A cancel before the pass ends the next one.
    r.cancel();
    EXPECT_FALSE(r.renderPass());
    EXPECT_EQ(r.samples(), 1u);
    EXPECT_FALSE(r.takeFrame(f));

    // A cancel during a long pass ends it soon: well before its paths are
    // traced.
    RenderSettings deep = stillSettings();
    deep.maxDepth = 64;
    r.setSettings(deep);
    const int side = 1500;
    r.setResolution(side, side);
    r.resetRayCounts();
    std::atomic<bool> result{true};
    const auto start = std::chrono::steady_clock::now();
    std::thread pass([&] { result = r.renderPass(); });
    // Once its first tiles are counted: a fixed wait was half of the pass
    // on an idle machine of many cores.
    while (r.rayCounts().camera == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    r.cancel();
    pass.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(result.load());
    EXPECT_LT(r.rayCounts().camera, uint64_t(side) * side / 2);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(r.samples(), 0u);

    r.setResolution(32, 32);
    EXPECT_TRUE(r.renderPass());
}

// A pass cancelled partway, preview or full, leaves the picture shown as
// it was: a take after it writes the same frame as a twin's that never
// rendered that pass. Once the image holds full passes, a renderer made
// interactive adds to them instead of showing a preview in their place.
TEST(PtRenderer, ACancelledPassLeavesThePictureAsItWas)
{
    // Each path answers with its pixel and its pass; a subject's source
    // cancels the pass once it has traced a given number of paths.
    struct PerPass : RadianceSource {
        Renderer *subject = nullptr;
        mutable std::atomic<int> left{-1};
        PathResult trace(const World &, const Ray &, Rng &, RayCount &, uint32_t sample,
                         uint32_t pixel) const override
        {
            if (subject && left.fetch_sub(1) == 0)
                subject->cancel();
            PathResult r;
            r.radiance = Vec3(float(pixel % 97) / 97.f, float(sample & 0xffu) / 8.f, float(sample >> 31));
            r.alpha = 1.f;
            return r;
        }
    };
    constexpr int kW = 96, kH = 80;
    // Passes before the cancelled one: block 4, then 2, then full passes.
    const struct {
        int before;
        uint32_t blockShown;
    } cases[] = {{1, 4}, {2, 2}, {3, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " passes before");
        Renderer twin(stillSettings()), subject(stillSettings());
        auto plain = std::make_shared<PerPass>();
        auto cancelling = std::make_shared<PerPass>();
        cancelling->subject = &subject;
        for (Renderer *r : {&twin, &subject}) {
            RenderSettings settings = stillSettings();
            settings.interactive = true;
            r->setSettings(settings);
            r->setResolution(kW, kH);
            r->setScene(fixtures::cubeScene());
            r->setRadianceSource(r == &twin ? std::shared_ptr<const RadianceSource>(plain)
                                            : std::shared_ptr<const RadianceSource>(cancelling));
            for (int pass = 0; pass < c.before; ++pass)
                ASSERT_TRUE(r->renderPass());
        }
        cancelling->left = 300;
        ASSERT_FALSE(subject.renderPass());
        FloatFrame want, got;
        ASSERT_TRUE(twin.takeFrame(want));
        ASSERT_TRUE(subject.takeFrame(got));
        EXPECT_EQ(got.info.blockSize, c.blockShown);
        EXPECT_EQ(got.info.serial, want.info.serial);
        EXPECT_EQ(got.info.samples, want.info.samples);
        ASSERT_EQ(got.rgba.size(), want.rgba.size());
        EXPECT_EQ(std::memcmp(got.rgba.data(), want.rgba.data(), got.rgba.size() * sizeof(float)), 0);
    }

    Renderer still(stillSettings()), twin(stillSettings());
    for (Renderer *r : {&still, &twin}) {
        r->setResolution(kW, kH);
        r->setScene(fixtures::cubeScene());
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_TRUE(r->renderPass());
    }
    RenderSettings moving = stillSettings();
    moving.interactive = true;
    still.setSettings(moving);
    ASSERT_TRUE(still.renderPass());
    ASSERT_TRUE(twin.renderPass());
    FloatFrame want, got;
    ASSERT_TRUE(twin.takeFrame(want));
    ASSERT_TRUE(still.takeFrame(got));
    EXPECT_EQ(got.info.blockSize, 1u);
    EXPECT_EQ(got.info.samples, 3u);
    EXPECT_EQ(std::memcmp(got.rgba.data(), want.rgba.data(), got.rgba.size() * sizeof(float)), 0);
}

TEST(PtRenderer, CountsTheRaysItCasts)
{
    Renderer r(stillSettings());
    r.setResolution(32, 16);
    r.setScene(fixtures::cubeScene());
    r.renderPass();
    r.renderPass();
    const RayCounts c = r.rayCounts();
    EXPECT_EQ(c.camera, 2u * 32 * 16);
    EXPECT_GT(c.bounce, 0u);
    EXPECT_GT(c.shadow, 0u);
    r.resetRayCounts();
    EXPECT_EQ(r.rayCounts().total(), 0u);
}

TEST(PtRenderer, CubeSceneLooksLitAndWritesAsPng)
{
    Renderer r(stillSettings());
    r.setResolution(160, 120);
    r.setScene(fixtures::cubeScene());
    for (int i = 0; i < 64; ++i)
        r.renderPass();
    Frame8 f;
    ASSERT_TRUE(r.takeFrame8(f));

    // Lit sky at the top, the ground plane at the bottom, the red cube in the
    // middle.
    auto px = [&](int x, int y) { return &f.rgba[(size_t(y) * 160 + x) * 4]; };
    EXPECT_GT(px(80, 2)[2], 100);
    EXPECT_GT(px(80, 60)[0], 2 * px(80, 60)[1]);
    EXPECT_GT(px(10, 115)[1], 40);

    testsupport::TempDir dir;
    const std::string path = dir.file("cube.png");
    ASSERT_TRUE(writePng(path, f));
    if (const char *keep = std::getenv("VYR_PT_PNG_DIR"))
        writePng(std::string(keep) + "/cube.png", f);

    // Read it back: signature, size and the pixels behind the deflate stream.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    auto u32 = [&](size_t at) { return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
    EXPECT_EQ(u32(16), 160u);
    EXPECT_EQ(u32(20), 120u);
    const size_t idat = 33;
    ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    uLongf rawSize = 120 * (160 * 4 + 1);
    std::vector<uint8_t> raw(rawSize);
    ASSERT_EQ(uncompress(raw.data(), &rawSize, &png[idat + 8], u32(idat)), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    EXPECT_EQ(raw[0], 0);
    EXPECT_TRUE(std::equal(f.rgba.begin(), f.rgba.begin() + 160 * 4, raw.begin() + 1));
}

TEST(PtRenderer, LightsGiveTheIrradianceTheyShould)
{
    // A white diffuse floor seen straight down through a small orthographic
    // window reflects E / pi for the irradiance E each light gives it.
    const float kHeight = 2.f;
    Light point;
    point.position = vyrVector(0, kHeight, 0);
    point.intensity = 8.f;
    Light spotDown = point;
    spotDown.type = LightType::Spot;
    spotDown.direction = vyrVector(0, -1, 0);
    Light spotAway = spotDown;
    spotAway.direction = vyrVector(1, 0, 0);
    Light sun;
    sun.type = LightType::Directional;
    sun.direction = vyrVector(0, -1, 0);
    sun.intensity = 2.f;
    sun.angle = 10.f;
    Light lowSun = sun;
    lowSun.direction = vyrVector(std::sqrt(3.0), -1, 0);  // 60 degrees from overhead
    lowSun.angle = 0.f;

    const float side = 0.2f, emission = 10.f, lampHeight = 1.f;
    const double d = lampHeight, a = side / 2;
    // Irradiance under the centre of a square lamp of radiance L (exact).
    const double squareE = emission * 4 * (a / std::sqrt(a * a + d * d)) * std::atan(a / std::sqrt(a * a + d * d));
    const double softSunE = 2.0 * (1 + std::cos(5 * kPi / 180)) / 2;  // mean cosine over the disk
    // What hangs at height 1 between the floor and the lights.
    enum Overhead { Nothing, Lamp, Sheet };
    const struct {
        const char *name;
        std::vector<Light> lights;
        Overhead overhead;
        double irradiance;
    } cases[] = {
        {"point", {point}, Nothing, 8.0 / (kHeight * kHeight)},
        {"spot", {spotDown}, Nothing, 8.0 / (kHeight * kHeight)},
        {"spot turned away", {spotAway}, Nothing, 0.0},
        {"soft sun", {sun}, Nothing, softSunE},
        {"low sun", {lowSun}, Nothing, 1.0},
        {"emissive square", {}, Lamp, squareE},
        {"sun through a sheet 30 % covered", {sun}, Sheet, softSunE * 0.7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDesc s;
        s.meshes = {fixtures::makePlane(5.f), fixtures::makePlane(side / 2)};
        const Material white = ptmaterials::whiteDiffuse();
        Material lamp = white;
        lamp.baseColor = vyrColor(0.f);
        lamp.emission = vyrColor(emission);
        Material sheet = lamp;
        sheet.emission = vyrColor(0.f);
        sheet.opacity = 0.3f;
        s.materials = {white, lamp, sheet};
        s.instances = {{0, 0, vyrMatrix()}};
        vyrMatrix facingDown;
        facingDown.rotate_deg(180, 0, 0);
        facingDown.translate(0, lampHeight, 0);
        if (c.overhead == Lamp)
            s.instances.push_back({1, 1, facingDown});
        if (c.overhead == Sheet)
            s.instances.push_back({0, 2, fixtures::translation(0, lampHeight, 0)});
        s.lights = c.lights;
        const double down[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0.5, 0, 1};
        s.camera.cameraToWorld = vyrMatrix(down);
        s.camera.orthographic = true;
        s.camera.orthoHeight = 0.02f;

        RenderSettings settings = stillSettings();
        settings.maxDepth = 1;
        Renderer r(settings);
        r.setResolution(8, 8);
        r.setScene(s);
        const FloatFrame f = renderFrames(r, 256);
        double mean = 0;
        for (size_t i = 0; i < f.rgba.size(); i += 4)
            mean += f.rgba[i];
        mean /= double(f.rgba.size() / 4);
        EXPECT_NEAR(mean, c.irradiance / kPi, 0.02 * c.irradiance / kPi + 1e-6);
    }
}

TEST(PtIntegrator, BatchedBouncesAndSkyMissesAreTheOneByOneStepsBitForBit)
{
    // A coarse smooth sphere (shading normals far from the facets) and a
    // scaled, turned one, diffuse, of a glossy conductor, of glass or
    // layered (a lacquer, and a rough faint gloss over grey), under a plain
    // environment (also over a ground: camera rays that meet a surface
    // before it are batched, those that meet nothing and miss it end in the
    // sky), under a sky map with a sun and a point light (light sampled at
    // each bounce), under the map alone (its sun sampled side by side; also
    // over a ground), under a plain sky with a directional sun of some size
    // or a sharp one, under the map with a sharp directional sun, and with
    // two lamps, one of them unseen in reflections: each path is stepped
    // once alone and once in a batch, from the same state. Camera rays that
    // meet the ground first are batched too where the plain sky is all its
    // light samples pick (and over a mirroring ground without shadows),
    // not under the map.
    static const char *const kinds[] = {"plain",         "map and light",     "map alone", "plain over a ground",
                                        "plain and sun", "map and sharp sun", "lamps",     "plain and sharp sun",
                                        "map over a ground", "plain over a mirror"};
    for (const int surface : {0, 1, 2, 3, 4, 5})
    for (const int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        // Under an emitter a layered surface is stepped one path at a time
        // (HitsThatAskForDrawsTheLanesDoNotMakeAreSteppedOneByOne).
        if (surface >= 4 && kind == 6)
            continue;
        const bool lit = kind != 0 && kind != 3;
        SCOPED_TRACE(kinds[kind]);
        static const char *const names[] = {"diffuse", "gold", "rough tinted metal", "glass", "lacquer", "faint gloss"};
        SCOPED_TRACE(names[surface]);
        const World::PlainKind batchKind = surface == 0   ? World::kPlainDiffuse
                                           : surface == 3 ? World::kPlainGlass
                                           : surface >= 4 ? World::kPlainLayered
                                                          : World::kPlainConductor;
        SceneDesc scene;
        scene.meshes = {fixtures::makeSphere(1.f, 10, 5), fixtures::makeSphere(1.f, 64, 32)};
        vyrMatrix turned;
        turned.scale(2.0, 0.5, 1.0);
        turned.rotate_deg(30, 10, 0);
        turned.translate(2.5, 0, 0);
        Material grey = ptmaterials::whiteDiffuse();
        grey.baseColor = vyrColor(0.8f, 0.5f, 0.3f);
        if (surface == 3) {
            grey = ptmaterials::clearGlass();
            grey.baseColor = vyrColor(0.9f, 1.f, 0.8f);
        } else if (surface >= 4) {
            grey.baseColor = surface == 4 ? vyrColor(0.1f, 0.25f, 0.7f) : vyrColor(0.55f);
            grey.roughness = surface == 4 ? 0.25f : 0.7f;
            grey.specularWeight = surface == 4 ? 1.f : 0.3f;
        } else if (surface > 0) {
            grey.metallic = 1.f;
            grey.roughness = surface == 1 ? 0.3f : 0.8f;
            if (surface == 1)
                grey.baseColor = vyrColor(0.95f, 0.75f, 0.4f);
        }
        scene.instances = {{0, 0, vyrMatrix()}, {1, 0, turned}};
        scene.materials = {grey};
        scene.environment.color = vyrColor(1.f);
        const bool grounded = kind == 3 || kind == 8 || kind == 9;
        scene.ground.enabled = grounded;
        if (kind == 9) {
            scene.ground.shadows = false;
            scene.ground.reflection = true;
        }
        if (lit && kind != 4 && kind != 7)
            scene.environment = fixtures::makeSky(64, 32, true);
        if (kind == 1) {
            Light point;
            point.position = vyrVector(0, 3, 3);
            point.intensity = 5.f;
            scene.lights = {point};
        } else if (kind == 4 || kind == 5 || kind == 7) {
            Light sun;
            sun.type = LightType::Directional;
            sun.direction = vyrVector(-0.5, -0.7, -0.4);
            sun.intensity = 3.f;
            sun.angle = kind == 4 ? 1.f : 0.f;
            scene.lights = {sun};
        } else if (kind == 6) {
            Material lamp;
            lamp.emission = vyrColor(4.f);
            Material unseen = lamp;
            unseen.reflectionVisible = false;
            scene.meshes.push_back(fixtures::makePlane(1.f));
            scene.materials.push_back(lamp);
            scene.materials.push_back(unseen);
            vyrMatrix above, aside;
            above.translate(0, 3, 2);
            aside.rotate_deg(0, 0, 90);
            aside.translate(-3, 0, 2);
            scene.instances.push_back({2, 1, above});
            scene.instances.push_back({2, 2, aside});
        }
        World world;
        world.setScene(scene);
        const PathIntegrator integrator(world, {8, 2});
        const PathIntegrator::TileSorter sorter(integrator, 16, 32);

        Rng rng(3, 0, 0);
        std::vector<PathState> paths;
        std::vector<Hit> hits;
        std::vector<PathSampler> samplers;
        RayCount count;
        int misses = 0, cameraPaths = 0, cameraMisses = 0;
        std::vector<PathState> groundPaths;
        std::vector<Hit> groundHits;
        std::vector<PathSampler> groundSamplers;
        for (int attempt = 0; attempt < 100000 && paths.size() < 2048; ++attempt) {
            PathState p = integrator.start({}, count);
            p.ray.origin = Vec3(rng.uniform() * 10.f - 4.f, rng.uniform() * 8.f - 4.f, 5.f);
            p.ray.direction = normalize(Vec3(1.f, 0.f, 0.f) * (rng.uniform() - 0.5f) + Vec3(0.f, -p.ray.origin.y * 0.15f, -1.f));
            // Inside too, where the ray meets a surface's back.
            if (paths.size() % 5 == 0)
                p.ray.origin = Vec3(0.f, 0.f, 0.f);
            p.depth = int(paths.size() % 7);
            p.lastDelta = p.depth == 0;
            p.beta = Vec3(rng.uniform(), rng.uniform(), rng.uniform());
            if (kind == 9 && p.depth == 0 && attempt % 2 == 0) {
                // Down to the ground before the spheres, to see them in it.
                p.ray.origin = Vec3(rng.uniform() - 0.5f, 1.f, 6.f);
                p.ray.direction = normalize(Vec3(rng.uniform() - 0.5f, -1.5f, 2.f) - p.ray.origin);
            }
            const Hit hit = world.accel().intersect(p.ray);
            PathSampler sampler(5, uint32_t(paths.size() / 3), uint32_t(paths.size()));
            // A tile's sort puts the path in the list these say.
            if (sampler.quasiRandom()) {
                EXPECT_EQ(sorter.list(p, hit), int(integrator.batchKind(p, hit, sampler)) +
                                                   16 * int(integrator.skyMiss(p, hit)) +
                                                   32 * int(integrator.groundBatched(p, hit, sampler)));
            }
            if (integrator.skyMiss(p, hit)) {
                // A miss of the sky ends as step() would end it, a map's
                // in the lanes.
                PathState alone = p, quick = p;
                EXPECT_FALSE(integrator.step(alone, hit, sampler, count));
                const int only = 0;
                if (integrator.mapMiss(p)) {
                    diffuse::SkyLanes lanes;
                    integrator.startInMap(&quick, &only, 1, lanes);
                    integrator.endInMap(&quick, &only, 1, lanes);
                } else {
                    integrator.endInSky(quick);
                }
                EXPECT_EQ(std::memcmp(&alone.result, &quick.result, sizeof(PathResult)), 0);
                ++misses;
                cameraMisses += p.depth == 0;
            }
            if (integrator.groundBatched(p, hit, sampler) && groundPaths.size() < 512) {
                groundPaths.push_back(p);
                groundHits.push_back(hit);
                groundSamplers.push_back(sampler);
            }
            if (integrator.batchKind(p, hit, sampler) != batchKind)
                continue;
            cameraPaths += p.depth == 0;
            paths.push_back(p);
            hits.push_back(hit);
            samplers.push_back(sampler);
        }
        ASSERT_EQ(paths.size(), 2048u);
        EXPECT_GT(misses, 100);
        EXPECT_GT(cameraPaths, 100);
        if (grounded) {
            EXPECT_GT(cameraMisses, 20);
        }

        // In every width this processor runs, in batches short of it and
        // of its half (the last lanes repeat a path).
        for (const auto &[lanes, group] : testbatch::widthsAndGroups()) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, batches of " << group);
            const testbatch::BatchRun run =
                testbatch::stepInBatchesAndAlone(integrator, batchKind, paths, hits, samplers, lanes, group, false);
            const int *outcomes = run.outcomes;
            // Most are batched, both ways out are taken (glass plays no
            // roulette), and the rare cases exist.
            EXPECT_GT(outcomes[0], 1024);
            if (batchKind != World::kPlainGlass) {
                EXPECT_GT(outcomes[1], 50);
            }
            EXPECT_GT(outcomes[2], 0);
            // Batched bounces cast the shadow rays of their light samples.
            if (lit) {
                EXPECT_EQ(run.batchShadowRays, run.aloneShadowRays);
            }
            if (groundPaths.empty())
                continue;
            const auto ground = [&, lanes = lanes](PathState *batched, const int *index, int n, RayCount &c,
                                                   PathIntegrator::Batched *out) {
                integrator.stepGround(batched, groundHits.data(), groundSamplers.data(), index, n, c, out, lanes);
            };
            const testbatch::BatchRun onGround = testbatch::stepInBatchesAndAlone(
                integrator, ground, groundPaths, groundHits, groundSamplers, group, false);
            EXPECT_EQ(onGround.outcomes[2], 0);
            EXPECT_EQ(onGround.batchShadowRays, onGround.aloneShadowRays);
            if (kind == 9) {
                EXPECT_GT(onGround.outcomes[0], 20) << "mirrored";
            } else {
                EXPECT_GT(onGround.batchShadowRays, 500u);
            }
        }
        if (kind == 8) {
            EXPECT_TRUE(groundPaths.empty());
        } else if (grounded) {
            EXPECT_GT(groundPaths.size(), 100u);
        }
    }
}

TEST(PtIntegrator, HitsThatAskForDrawsTheLanesDoNotMakeAreSteppedOneByOne)
{
    // An emitter asks for a layered surface's glossy light sample, a
    // dispersive material for its band of wavelengths, and where a lamp
    // and a glass ball make lenses, a surface that a path meets after
    // glass or a mirror for a draw through the glass: the lanes draw none.
    // The last is sorted into its batch, which hands it back for step()
    // (`back`).
    struct Case {
        const char *name;
        bool lamp, dispersive, lacquer, metal, ball, delta;
        World::PlainKind kind, batched;
        bool back;
    };
    const Case cases[] = {
        {"lacquer", false, false, true, false, false, false, World::kPlainLayered, World::kPlainLayered, false},
        {"lacquer with a lamp", true, false, true, false, false, false, World::kPlainLayered, World::kNotPlain,
         false},
        {"dispersive lacquer", false, true, true, false, false, false, World::kNotPlain, World::kNotPlain, false},
        {"dispersive diffuse", false, true, false, false, false, false, World::kNotPlain, World::kNotPlain, false},
        {"diffuse by a ball and a lamp", true, false, false, false, true, false, World::kPlainDiffuse,
         World::kPlainDiffuse, false},
        {"diffuse through a ball under a lamp", true, false, false, false, true, true, World::kPlainDiffuse,
         World::kPlainDiffuse, true},
        {"gold through a ball under a lamp", true, false, false, true, true, true, World::kPlainConductor,
         World::kPlainConductor, true},
        {"diffuse through a ball, no lamp", false, false, false, false, true, true, World::kPlainDiffuse,
         World::kPlainDiffuse, false},
        {"diffuse in a mirror under a lamp, no ball", true, false, false, false, false, true,
         World::kPlainDiffuse, World::kPlainDiffuse, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDesc scene;
        scene.meshes = {fixtures::makeSphere(1.f, 32, 16), fixtures::makePlane(0.5f)};
        Material surface;
        surface.baseColor = vyrColor(0.1f, 0.25f, 0.7f);
        surface.roughness = 0.25f;
        surface.specularWeight = c.lacquer ? 1.f : 0.f;
        surface.metallic = c.metal ? 1.f : 0.f;
        if (c.dispersive) {
            surface.abbe = 20.f;
            surface.wavelengths = std::make_shared<WavelengthTable>();
        }
        Material light;
        light.emission = vyrColor(c.lamp ? 5.f : 0.f);
        scene.materials = {surface, light};
        vyrMatrix above;
        above.translate(0, 3, 0);
        scene.instances = {{0, 0, vyrMatrix()}, {1, 1, above}};
        if (c.ball) {
            scene.materials.push_back(ptmaterials::clearGlass());
            vyrMatrix aside;
            aside.translate(3, 0, 0);
            scene.instances.push_back({0, 2, aside});
        }
        World world;
        world.setScene(scene);
        const PathIntegrator integrator(world, {8, 2});
        RayCount count;
        PathState p = integrator.start({}, count);
        p.ray.origin = Vec3(0.f, 0.f, 5.f);
        p.ray.direction = Vec3(0.f, 0.f, -1.f);
        p.depth = 1;
        p.lastDelta = c.delta;
        const Hit hit = world.accel().intersect(p.ray);
        ASSERT_TRUE(hit.valid());
        EXPECT_EQ(world.plainKindOfHit(hit), c.kind);
        const PathSampler sampler(1, 0, 0);
        EXPECT_EQ(integrator.batchKind(p, hit, sampler), c.batched);
        if (c.batched != World::kNotPlain) {
            const int only = 0;
            PathIntegrator::Batched out;
            integrator.stepBatch(c.batched, &p, &hit, &sampler, &only, 1, count, &out);
            EXPECT_EQ(out == PathIntegrator::Batched::Unbatched, c.back);
        }
    }
}

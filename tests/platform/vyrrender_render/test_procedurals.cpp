// The catalogue's procedural patterns, gradients and colour utilities
// through the scene parser, the conversion to the tracer and its renderer:
// each case measures a statistic of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tracerpicture.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"

namespace {

using tracerpicture::meshText;
using tracerpicture::Picture;
using tracerpicture::render;

std::function<void(vyrScene *)> atTime(float time)
{
    return [time](vyrScene *scene) { vyr_scene_options(scene)->current_time = time; };
}

// A unit sphere, drawn at (0, 0, -4) by kSphereAt.
std::string sphereMesh()
{
    vyr::pt::Mesh m;
    const int segments = 96, rings = 48;
    for (int r = 0; r <= rings; ++r) {
        const float lat = 3.1415927f * (float(r) / float(rings) - 0.5f);
        for (int s = 0; s <= segments; ++s) {
            const float lon = 6.2831853f * float(s) / float(segments);
            const vyrVectorf p(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
            m.positions.push_back(p);
            m.normals.push_back(p);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments + 1),
                           d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return meshText(m);
}
const char *const kSphereAt = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1)";

// A quad x, y -1.5..1.5 at z = -5 facing the camera: at 96 pixels it
// covers pixels 8..87, 80 pixels for 3 object units.
std::string quadMesh()
{
    vyr::pt::Mesh m;
    m.positions = {{-1.5f, -1.5f, -5}, {1.5f, -1.5f, -5}, {1.5f, 1.5f, -5}, {-1.5f, 1.5f, -5}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return meshText(m);
}
constexpr int kQuad = 96;
constexpr float kPixelsPerUnit = 80.f / 3.f;
// The quad's texture space centred on its plane.
const char *const kOnQuad = "  transform_obj_to_uv matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1)\n";

// A diffuse surface whose base colour is shader 2 (with `more` shaders),
// under a white sky: each pixel shows the colour.
std::string sceneText(const std::string &shaders, const std::string &mesh, const std::string &transform = "")
{
    return "//---tovrin:oss:010---\n" + shaders +
           "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n  roughness 1\n"
           "  link base_color @2\n}\n"
           "material \"Textured\" {\n  slot 0 @1\n  id 0\n}\n"
           "object \"Thing\" visible {\n" +
           mesh + "  material_ref 0\n" + (transform.empty() ? "" : "  transform " + transform + "\n") + "}\n" +
           "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n"
           "    shader \"rtrt_environment\" 90 {\n      color rgb(1, 1, 1)\n    }\n  }\n"
           "  \"reflection map\" @90\n}\n";
}

// Shader 2 of `kind` with black at weight 0 and white at 1 (its two
// colours named `a`, `b`), then `params`.
std::string patternShader(const std::string &kind, const std::string &params, const char *a = "color1",
                          const char *b = "color2")
{
    return "shader \"" + kind + "\" 2 {\n  " + a + " rgb(0, 0, 0)\n  " + b + " rgb(1, 1, 1)\n" + params + "}\n";
}

std::string scaled(float scale, const std::string &more = "")
{
    char text[64];
    std::snprintf(text, sizeof text, "  scale %g\n", scale);
    return text + std::string(kOnQuad) + more;
}

struct Stats {
    double mean = 0, sd = 0;
};

Stats statsOf(const Picture &p, int lo, int hi)
{
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = lo; y <= hi; ++y)
        for (int x = lo; x <= hi; ++x) {
            const double g = p.grey(x, y);
            sum += g;
            sq += g * g;
            ++n;
        }
    Stats s;
    s.mean = sum / n;
    s.sd = std::sqrt(std::max(0.0, sq / n - s.mean * s.mean));
    return s;
}

// Crossings of the window's mean level along every row, per pixel: a
// measure of the pattern's spatial frequency.
double crossingRate(const Picture &p, int lo, int hi)
{
    const double mean = statsOf(p, lo, hi).mean;
    int count = 0;
    for (int y = lo; y <= hi; ++y)
        for (int x = lo; x < hi; ++x)
            if ((p.grey(x, y) - mean) * (p.grey(x + 1, y) - mean) < 0)
                ++count;
    return double(count) / double((hi - lo + 1) * (hi - lo));
}

// Positions along the row where it crosses `level` between lo and hi.
std::vector<float> crossings(const Picture &p, int row, int lo, int hi, float level)
{
    std::vector<float> at;
    for (int i = lo; i < hi; ++i) {
        const float a = p.grey(i, row) - level, b = p.grey(i + 1, row) - level;
        if (a * b < 0)
            at.push_back(float(i) + a / (a - b));
    }
    return at;
}

TEST(Procedurals, NoiseMeanAndVarianceFollowTheOctaves)
{
    const Picture noise = render(sceneText(patternShader("vyr_noise", scaled(0.2f)), quadMesh()), kQuad, 2);
    const Picture fractal =
        render(sceneText(patternShader("vyr_fractal_noise", scaled(0.2f, "  \"fall-off\" 0.5\n")), quadMesh()), kQuad, 2);
    const Stats n = statsOf(noise, 10, 85), f = statsOf(fractal, 10, 85);
    // Gradient noise is 0 on average with |n| <= 1: weight 0.5 + n / 2.
    EXPECT_NEAR(n.mean, 0.5, 0.06);
    EXPECT_GT(n.sd, 0.05);
    EXPECT_LT(n.sd, 0.25);
    EXPECT_NEAR(f.mean, 0.5, 0.06);
    // Six uncorrelated octaves of gain g, divided by the amplitudes' sum,
    // scale the deviation by sqrt(sum g^2i) / sum g^i: 0.587 at g = 0.5.
    double sq = 0, sum = 0;
    for (int i = 0; i < 6; ++i) {
        sq += std::pow(0.25, i);
        sum += std::pow(0.5, i);
    }
    EXPECT_NEAR(f.sd / n.sd, std::sqrt(sq) / sum, 0.15);
    // A fall-off of 0 leaves the first octave: the plain noise's spread.
    const Picture first =
        render(sceneText(patternShader("vyr_fractal_noise", scaled(0.2f, "  \"fall-off\" 0.0\n")), quadMesh()), kQuad, 2);
    EXPECT_NEAR(statsOf(first, 10, 85).sd / n.sd, 1.0, 0.25);
}

TEST(Procedurals, DoublingTheMappingsScaleHalvesTheFrequency)
{
    struct Case {
        const char *kind, *params, *a, *b;
        float scale = 0.25f;
    };
    const Case cases[] = {
        {"vyr_noise", "", "color1", "color2"},
        {"vyr_fractal_noise", "", "color1", "color2"},
        {"vyr_worley", "", "color1", "color2"},
        {"vyr_scratches_worley", "  density 0.5\n", "outside_color", "inside_color"},
        {"vyr_spots", "", "outside_color", "inside_color"},
        {"vyr_marble", "", "color1", "color2"},
        {"vyr_wood2", "  ring_width 0.5\n", "color1", "color2"},
        {"vyr_camouflage", "  color3 rgb(0.5, 0.5, 0.5)\n", "color1", "color2"},
        // Its cells are a sixth of a repeat.
        {"vyr_leather_tex", "", "color1", "color2", 2.f},
        // Speckles of a quarter repeat; rings of a tenth.
        {"vyr_granite", "", "color1", "color2", 1.f},
        {"vyr_wood", "", "color1", "color2", 4.f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const Picture fine = render(sceneText(patternShader(c.kind, scaled(c.scale, c.params), c.a, c.b), quadMesh()), kQuad, 1);
        const Picture coarse = render(sceneText(patternShader(c.kind, scaled(2.f * c.scale, c.params), c.a, c.b), quadMesh()), kQuad, 1);
        const double rf = crossingRate(fine, 10, 85), rc = crossingRate(coarse, 10, 85);
        ASSERT_GT(rc, 0.0);
        EXPECT_NEAR(rf / rc, 2.0, 0.5);
    }
}

// Strict local minima of the picture darker than `below`.
int minima(const Picture &p, int lo, int hi, float below)
{
    int count = 0;
    for (int y = lo + 1; y < hi; ++y)
        for (int x = lo + 1; x < hi; ++x) {
            const float v = p.grey(x, y);
            if (v >= below)
                continue;
            bool least = true;
            for (int dy = -1; dy <= 1 && least; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && p.grey(x + dx, y + dy) <= v)
                        least = false;
            count += least;
        }
    return count;
}

TEST(Procedurals, WorleyCellCountGrowsWithTheSquareOfItsDensity)
{
    auto cells = [&](float density) {
        char params[64];
        std::snprintf(params, sizeof params, "  density %g\n", density);
        return minima(render(sceneText(patternShader("vyr_worley", scaled(1.f, params)), quadMesh()), kQuad, 2), 8,
                      87, 0.3f);
    };
    const int one = cells(1.5f), two = cells(3.f);
    // 3 x 3 units at 1.5 cells a unit: about 20 cells whose points lie near
    // the plane's slice.
    EXPECT_GT(one, 5);
    EXPECT_NEAR(double(two) / double(one), 4.0, 1.2) << one << " and " << two << " cells";
}

TEST(Procedurals, WoodRingSpacingMatchesTheRingWidth)
{
    for (const float width : {0.3f, 0.15f}) {
        SCOPED_TRACE(width);
        char params[64];
        std::snprintf(params, sizeof params, "  ring_width %g\n", width);
        const Picture p = render(sceneText(patternShader("vyr_wood2", scaled(1.f, params)), quadMesh()), kQuad, 2);
        // Along the radius from the rings' centre to the quad's right edge.
        const std::vector<float> at = crossings(p, 48, 50, 86, float(statsOf(p, 10, 85).mean));
        ASSERT_GE(at.size(), 4u);
        const float spacing = 2.f * (at.back() - at.front()) / float(at.size() - 1);
        EXPECT_NEAR(spacing / kPixelsPerUnit, width, 0.15f * width);
    }
}

TEST(Procedurals, LatticePeriodFollowsItsSize)
{
    // Holes at each repeat's middle: along a row through their centres two
    // edges a repeat; the legacy planar mapping's repeat is its scale.
    for (const char *kind : {"vyr_lattice_circular", "vyr_lattice_polygon", "vyr_weave", "vyr_carbon"}) {
        SCOPED_TRACE(kind);
        std::vector<float> periods;
        for (const float size : {0.5f, 0.25f}) {
            char params[128];
            std::snprintf(params, sizeof params, "  uvmap 2\n  uvmap_scale_u %g\n  uvmap_scale_v %g\n", size, size);
            const Picture p = render(sceneText(patternShader(kind, params), quadMesh()), kQuad, 2);
            const std::vector<float> at = crossings(p, 48, 10, 85, float(statsOf(p, 10, 85).mean));
            ASSERT_GE(at.size(), 3u);
            const float perEdge = (at.back() - at.front()) / float(at.size() - 1);
            periods.push_back(2.f * perEdge / kPixelsPerUnit);
            // The plain weave's threads alternate every quarter repeat: a
            // period of half; the twill's tows go over two, under two: one.
            const bool plain = std::string(kind) == "vyr_weave";
            EXPECT_NEAR(periods.back(), plain ? size / 2.f : size, 0.12f * size);
        }
        EXPECT_NEAR(periods[1] / periods[0], 0.5f, 0.08f);
    }
}

TEST(Procedurals, TwoStopGradientShowsItsStopsAtTheEndsAndTheirMixBetween)
{
    const vyrColor from(0.1f, 0.2f, 0.6f), to(0.9f, 0.5f, 0.1f);
    auto gradient = [&](int mode, const std::string &where, const std::string &mesh, const char *transform) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "shader \"vyr_color_gradient\" 2 {\n  mode %d\n  stop_colors rgba[2](%g, %g, %g, 1, %g, %g, %g, 1)\n"
                      "  stop_location float[2](0.0, 1.0)\n%s}\n",
                      mode, from.r, from.g, from.b, to.r, to.g, to.b, where.c_str());
        return render(sceneText(text, mesh, transform), kQuad, 2);
    };
    auto expect = [&](const Picture &p, int x, int y, float u) {
        const vyrColor c = p.at(x, y), want = from * (1.f - u) + to * u;
        EXPECT_NEAR(c.r, want.r, 0.03f) << "at " << x << "," << y << " u " << u;
        EXPECT_NEAR(c.g, want.g, 0.03f) << "at " << x << "," << y << " u " << u;
        EXPECT_NEAR(c.b, want.b, 0.03f) << "at " << x << "," << y << " u " << u;
    };
    // On the quad: pixel x = 48 + 80 / 3 * object x (y likewise, down).
    struct Probe {
        int x, y;
        float u;
    };
    const struct {
        const char *name;
        int mode;
        std::vector<Probe> probes;
    } cases[] = {
        // Across one repeat in x: -0.5 to 0.5 (7 pixels beyond either end).
        {"linear", 0, {{27, 40, 0.f}, {68, 40, 1.f}, {48, 60, 0.5f + 0.5f / kPixelsPerUnit}}},
        // From the centre to half a repeat out.
        {"radial", 1, {{48, 48, 2.f * std::sqrt(2.f) * 0.5f / kPixelsPerUnit}, {48, 70, 1.f}, {30, 60, 1.f}}},
        // Round the centre from -x below it through +x to -x above it.
        {"angular", 2, {{70, 48, 0.5f}, {48, 80, 0.25f}, {48, 16, 0.75f}}},
        // Up one repeat in y.
        {"height", 4, {{40, 68, 0.f}, {40, 27, 1.f}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = gradient(c.mode, kOnQuad, quadMesh(), "");
        for (const Probe &probe : c.probes) {
            // The pixel's centre, in object units.
            const float x = (float(probe.x) + 0.5f - 48.f) / kPixelsPerUnit, y = (48.f - float(probe.y) - 0.5f) / kPixelsPerUnit;
            float u = probe.u;
            if (c.mode == 0)
                u = std::clamp(x + 0.5f, 0.f, 1.f);
            else if (c.mode == 1)
                u = std::min(1.f, 2.f * std::hypot(x, y));
            else if (c.mode == 2)
                u = std::atan2(y, x) / 6.2831853f + 0.5f;
            else if (c.mode == 4)
                u = std::clamp(y + 0.5f, 0.f, 1.f);
            EXPECT_NEAR(u, probe.u, 0.05f) << "the probe's intended place";
            expect(p, probe.x, probe.y, u);
        }
    }
    // Facing ratio, on a sphere: |n.z| of the view-space normal.
    SCOPED_TRACE("facing ratio");
    const Picture p = gradient(3, "", sphereMesh(), kSphereAt);
    vyr::pt::CameraModel camera;
    camera.set(p.camera, kQuad, kQuad);
    int seen = 0;
    for (const int x : {48, 58, 66, 70, 74}) {
        const vyr::pt::Ray ray = camera.generate(float(x) + 0.5f, 48.5f, {0.5f, 0.5f});
        const vyr::pt::Vec3 o = ray.origin - vyr::pt::Vec3(0, 0, -4);
        const float b = vyr::pt::dot(o, ray.direction), disc = b * b - (vyr::pt::dot(o, o) - 1.f);
        if (disc < 0.05f)
            continue;
        const vyr::pt::Vec3 n = o + ray.direction * (-b - std::sqrt(disc));
        expect(p, x, 48, std::fabs(n.z));
        ++seen;
    }
    EXPECT_GE(seen, 4);
}

TEST(Procedurals, ColourUtilitiesGiveTheirFormulas)
{
    const std::string a = "rgb(0.8, 0.4, 0.2)";
    const struct {
        const char *name;
        std::string shader;
        vyrColor want;
    } cases[] = {
        // HSV (20, 0.75, 0.8) -> (140, 0.375, 0.4).
        {"adjust", "shader \"vyr_color_adjust\" 2 {\n  color " + a +
                       "\n  hue 120.0\n  saturation 0.5\n  brightness 0.5\n}\n",
         vyrColor(0.25f, 0.4f, 0.3f)},
        // (c - 0.5) * 2 + 0.5.
        {"contrast", "shader \"vyr_color_adjust\" 2 {\n  color rgb(0.6, 0.4, 0.5)\n  contrast 2.0\n}\n",
         vyrColor(0.7f, 0.3f, 0.5f)},
        {"invert", "shader \"vyr_color_invert\" 2 {\n  color " + a + "\n}\n", vyrColor(0.2f, 0.6f, 0.8f)},
        {"mix", "shader \"vyr_color_blend\" 2 {\n  color1 " + a + "\n  color2 rgb(0.2, 0.2, 0.2)\n  mode 0\n}\n",
         vyrColor(0.5f, 0.3f, 0.2f)},
        {"add", "shader \"vyr_color_blend\" 2 {\n  color1 " + a + "\n  color2 rgb(0.2, 0.2, 0.2)\n  mode 1\n}\n",
         vyrColor(0.9f, 0.5f, 0.3f)},
        {"multiply", "shader \"vyr_color_blend\" 2 {\n  color1 " + a + "\n  color2 rgb(0.2, 0.2, 0.2)\n  mode 2\n}\n",
         vyrColor(0.48f, 0.24f, 0.12f)},
        // 1 - (1 - a)(1 - b), half blended.
        {"screen", "shader \"vyr_color_blend\" 2 {\n  color1 " + a + "\n  color2 rgb(0.2, 0.2, 0.2)\n  mode 3\n}\n",
         vyrColor(0.82f, 0.46f, 0.28f)},
        {"key", "shader \"vyr_color_distance\" 2 {\n  source rgb(0, 1, 0.05)\n}\n", vyrColor(1.f)},
        {"far from the key", "shader \"vyr_color_distance\" 2 {\n  source " + a + "\n}\n", vyrColor(0.f)},
        {"inverted key", "shader \"vyr_color_distance\" 2 {\n  source rgb(0, 1, 0.05)\n  invert true\n}\n",
         vyrColor(0.f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = render(sceneText(c.shader, quadMesh()), 32, 1);
        for (const auto &probe : {std::make_pair(16, 16), std::make_pair(10, 20)}) {
            const vyrColor got = p.at(probe.first, probe.second);
            EXPECT_NEAR(got.r, c.want.r, 0.01f);
            EXPECT_NEAR(got.g, c.want.g, 0.01f);
            EXPECT_NEAR(got.b, c.want.b, 0.01f);
        }
    }
}

TEST(Procedurals, AnimationsGiveTheirValueAtTheRenderTime)
{
    // From 0.2 to 0.8 over two seconds after a start at 1.
    const struct {
        int repeat;
        float time, want;
    } cases[] = {{0, 0.5f, 0.2f}, {0, 2.f, 0.5f}, {0, 5.f, 0.8f}, {1, 4.f, 0.5f}, {2, 3.5f, 0.65f}, {2, 5.5f, 0.35f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "repeat " << c.repeat << " at " << c.time);
        char text[256];
        std::snprintf(text, sizeof text,
                      "shader \"animation_float\" 2 {\n  from 0.2\n  to 0.8\n  start_time 1.0\n  duration 2.0\n"
                      "  repeat %d\n}\n",
                      c.repeat);
        EXPECT_NEAR(render(sceneText(text, quadMesh()), 16, 1, 5, atTime(c.time)).grey(8, 8), c.want, 0.01f);
    }
    const std::string ramp = "shader \"animation_color\" 2 {\n  stop_colors rgba[2](0, 0, 0, 1, 1, 0.5, 0.25, 1)\n"
                             "  stop_location float[2](0.0, 1.0)\n  duration 4.0\n}\n";
    const vyrColor mid = render(sceneText(ramp, quadMesh()), 16, 1, 5, atTime(2.f)).at(8, 8);
    EXPECT_NEAR(mid.r, 0.5f, 0.01f);
    EXPECT_NEAR(mid.g, 0.25f, 0.01f);
    EXPECT_NEAR(mid.b, 0.125f, 0.01f);
}

// Every kind the tracer computes, on the sphere: finite, not constant, and
// changed by a parameter.
TEST(Procedurals, EveryKindRendersAPatternItsParametersChange)
{
    const std::string noise = "shader \"vyr_noise\" 3 {\n  color1 rgb(0.9, 0.1, 0.1)\n  color2 rgb(0.1, 0.5, 0.9)\n"
                              "  scale 0.3\n}\n";
    const std::string stops = "  stop_colors rgba[3](0, 0, 0, 1, 1, 0.2, 0.2, 1, 0.2, 0.2, 1, 1)\n"
                              "  stop_location float[3](0.0, 0.4, 1.0)\n";
    const std::string two = "  color1 rgb(0.1, 0.1, 0.1)\n  color2 rgb(0.9, 0.8, 0.7)\n";
    const std::string inout = "  outside_color rgb(0.1, 0.1, 0.1)\n  inside_color rgb(0.9, 0.8, 0.7)\n";
    const struct {
        const char *kind;
        std::string params, changed;
        bool colours = true, inside = false;
    } cases[] = {
        {"vyr_noise", "", "  scale 0.5\n"},
        {"vyr_fractal_noise", "", "  \"fall-off\" 0.9\n"},
        {"vyr_worley", "", "  density 3.0\n"},
        {"vyr_scratches_worley", "  density 2.0\n", "  density 4.0\n", true, true},
        {"vyr_spots", "  scale 0.5\n", "  scale 0.5\n  size 0.8\n", true, true},
        {"vyr_granite", "", "  scale 0.5\n"},
        {"vyr_marble", "", "  scale 0.5\n"},
        {"vyr_wood", "", "  scale 0.5\n"},
        {"vyr_wood2", "", "  ring_width 0.2\n"},
        {"vyr_camouflage", "", "  color3 rgb(1, 1, 0)\n"},
        {"vyr_leather_tex", "", "  scale 0.5\n"},
        {"vyr_brushed_solid", "  scale 10.0\n", "  scale 10.0\n  crossover 1.0\n"},
        {"vyr_carbon", "  uvmap 2\n", "  uvmap 2\n  uvmap_scale_u 0.5\n  uvmap_scale_v 0.5\n"},
        {"vyr_weave", "  uvmap 2\n", "  uvmap 2\n  uvmap_scale_u 0.5\n  uvmap_scale_v 0.5\n"},
        {"vyr_brushed", "  uvmap 2\n", "  uvmap 2\n  uvmap_angle 90.0\n"},
        {"vyr_lattice_circular", "  uvmap 2\n", "  uvmap 2\n  uvmap_scale_u 0.5\n  uvmap_scale_v 0.5\n"},
        {"vyr_lattice_polygon", "  uvmap 2\n  uvmap_scale_u 0.8\n  uvmap_scale_v 0.8\n",
         "  uvmap 2\n  uvmap_scale_u 0.8\n  uvmap_scale_v 0.8\n  sides 3\n"},
        {"vyr_brushed2", "  uv_projection 0\n", "  uv_projection 0\n  density 3.0\n"},
        {"vyr_weave2", "  uv_projection 0\n  warp_color rgb(0.9, 0.9, 0.9)\n  weft_color rgb(0.5, 0.2, 0.2)\n",
         "  uv_projection 0\n  warp_color rgb(0.9, 0.9, 0.9)\n  weft_color rgb(0.5, 0.2, 0.2)\n"
         "  gap_color rgb(0, 0, 1)\n", false},
        {"vyr_color_gradient", stops, stops + "  mode 1\n", false},
        {"vyr_color_adjust", "  link color @3\n", "  link color @3\n  hue 90.0\n", false},
        {"vyr_color_distance", "  link source @3\n  color_key rgb(0.5, 0.3, 0.5)\n  threshold 0.05\n",
         "  link source @3\n  color_key rgb(0.5, 0.3, 0.5)\n  threshold 0.2\n", false},
    };
    constexpr int kSize = 48;
    const std::string sphere = sphereMesh();
    auto picture = [&](const char *kind, const std::string &params) {
        const std::string shader = noise + "shader \"" + kind + "\" 2 {\n" + params + "}\n";
        return render(sceneText(shader, sphere, kSphereAt), kSize, 1);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string colours = !c.colours ? "" : c.inside ? inout : two;
        const Picture p = picture(c.kind, colours + c.params), q = picture(c.kind, colours + c.changed);
        for (float v : p.rgba)
            ASSERT_TRUE(std::isfinite(v));
        // Inside the sphere's outline (its radius is 0.7 of the half size).
        double sum = 0, sq = 0, change = 0;
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (std::hypot(x + 0.5f - kSize / 2.f, y + 0.5f - kSize / 2.f) > 0.6f * kSize / 2.f)
                    continue;
                const float g = p.grey(x, y);
                sum += g;
                sq += double(g) * g;
                const vyrColor a = p.at(x, y), b = q.at(x, y);
                change += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
                ++n;
            }
        const double mean = sum / n;
        EXPECT_GT(std::sqrt(std::max(0.0, sq / n - mean * mean)), 0.01) << "a pattern, not a constant";
        EXPECT_GT(change / n, 0.005) << "the parameter changes the picture";
    }
}

}  // namespace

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
#include "vyrrender/pt/shading/ptprocedural.h"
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
// A planar projection facing the camera: its normal (the placement's y)
// along z, u (its z) along x, v (its x) along y.
#define FACING_PLANE "  transform_obj_to_uv matrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1)\n"
// The quad's texture space centred on its plane.
const char *const kOnQuad = "  transform_obj_to_uv matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1)\n";

// A diffuse surface whose base colour is shader 2 (with `more` shaders),
// under a white sky: each pixel shows the colour.
std::string sceneText(const std::string &shaders, const std::string &mesh, const std::string &transform = "",
                      const std::string &more = "")
{
    return "//---tovrin:oss:010---\n" + shaders +
           "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.3, 0.3, 0.3)\n  specular 0\n  roughness 1\n"
           "  link base_color @2\n}\n"
           "material \"Textured\" {\n  slot 0 @1\n  id 0\n}\n"
           "object \"Thing\" visible {\n" +
           mesh + "  material_ref 0\n" + (transform.empty() ? "" : "  transform " + transform + "\n") + "}\n" + more +
           "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n"
           "    shader \"rtrt_environment\" 90 {\n      color rgb(1, 1, 1)\n    }\n  }\n"
           "  \"reflection map\" @90\n}\n";
}

// Shader 2 of `kind` with black at weight 0 and white at 1 (its two
// colours named `a`, `b`; none without), then `params`.
std::string patternShader(const std::string &kind, const std::string &params, const char *a = "color1",
                          const char *b = "color2")
{
    if (!a)
        return "shader \"" + kind + "\" 2 {\n" + params + "}\n";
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

// The power spectrum along the rows of the window, averaged over them:
// power at 1..n/2 cycles per window.
std::vector<double> rowSpectrum(const Picture &p, int lo, int hi)
{
    const int n = hi - lo + 1;
    std::vector<double> power(size_t(n / 2 + 1), 0.0);
    for (int y = lo; y <= hi; ++y) {
        double mean = 0;
        for (int x = lo; x <= hi; ++x)
            mean += p.grey(x, y);
        mean /= n;
        for (int k = 1; k <= n / 2; ++k) {
            double re = 0, im = 0;
            for (int x = 0; x < n; ++x) {
                const double v = p.grey(lo + x, y) - mean, a = 2.0 * 3.14159265358979 * k * x / n;
                re += v * std::cos(a);
                im -= v * std::sin(a);
            }
            power[size_t(k)] += re * re + im * im;
        }
    }
    return power;
}

// Where the spectrum's power lies, in cycles per window: its power-weighted
// mean frequency (gradient noise's is one broad hump, whose highest bin
// single rows' noise moves about).
double spectrumCentre(const std::vector<double> &power)
{
    double sum = 0, weighted = 0;
    for (size_t k = 1; k < power.size(); ++k) {
        sum += power[k];
        weighted += power[k] * double(k);
    }
    return weighted / sum;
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

    // Gradient noise's spectrum lies below one cycle a lattice cell; twice
    // the scale, half the frequency.
    const Picture coarse = render(sceneText(patternShader("vyr_noise", scaled(0.4f)), quadMesh()), kQuad, 2);
    const double fine = spectrumCentre(rowSpectrum(noise, 10, 85)), wide = spectrumCentre(rowSpectrum(coarse, 10, 85));
    // 76 pixels are 2.85 units: 14 cells at scale 0.2.
    EXPECT_GT(fine, 2.0);
    EXPECT_LT(fine, 14.3);
    EXPECT_NEAR(fine / wide, 2.0, 0.5) << fine << " and " << wide << " cycles";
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
        // Black to white over each repeat, from its own grey ramp.
        {"vyr_color_gradient", "  repeat true\n", nullptr, nullptr},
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
            std::snprintf(params, sizeof params, "  uvmap_projection 2\n  uvmap_scale_u %g\n  uvmap_scale_v %g\n", size, size);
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

// The quad's texture space with its y axis towards the camera: the
// gradients turn about it, so texture (x, z) is the quad's (x, y).
const char *const kFacingQuad = "  transform_obj_to_uv matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 0, 1)\n";

// The quad of quadMesh with texture coordinates v running up it, 0..1.
std::string quadWithUvs()
{
    vyr::pt::Mesh m;
    m.positions = {{-1.5f, -1.5f, -5}, {1.5f, -1.5f, -5}, {1.5f, 1.5f, -5}, {-1.5f, 1.5f, -5}};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return meshText(m);
}

TEST(Procedurals, TwoStopGradientShowsItsStopsAtTheEndsAndTheirMixBetween)
{
    const vyrColor from(0.1f, 0.2f, 0.6f), to(0.9f, 0.5f, 0.1f);
    constexpr float kTurn = 6.2831853f;
    auto wrap = [](float t) { return t - std::floor(t); };
    // What each case expects at a pixel: where along the gradient (before
    // the stops' blend), from the pixel's place on the quad (x, y in
    // object units) or, on the sphere, from the view-space normal.
    struct Where {
        float x, y, nz;
        vyr::pt::Vec3 eye;
    };
    const struct Case {
        const char *name;
        std::string params;
        std::function<float(const Where &)> t;
        bool sphere = false, uvs = false;
        // The stops' blend of t, linear unless given.
        std::function<float(float)> blend = {};
    } cases[] = {
        {"planar", "  gradient_type 1\n", [](const Where &w) { return w.x + 0.5f; }},
        {"planar turned a quarter", "  gradient_type 1\n  angle 90.0\n", [](const Where &w) { return w.y + 0.5f; }},
        {"spherical", "  gradient_type 2\n", [](const Where &w) { return 2.f * std::hypot(w.x, w.y); }},
        {"cylindrical", "  gradient_type 3\n", [](const Where &w) { return 2.f * std::hypot(w.x, w.y); }},
        // A shift of half a turn by default: from a quarter turn on.
        {"angular", "  gradient_type 4\n", [&](const Where &w) { return wrap(std::atan2(w.y, w.x) / kTurn + 0.25f); }},
        {"camera", "  gradient_type 5\n",
         [&](const Where &w) { return wrap(std::atan2(w.eye.y, w.eye.x) / kTurn + 0.25f); }},
        {"diamond", "  gradient_type 6\n", [](const Where &w) { return 2.f * (std::fabs(w.x) + std::fabs(w.y)); }},
        // Placed by a planar gradient from black to white: its own x.
        {"map", "  gradient_type 7\n  map @3\n", [](const Where &w) { return w.x + 0.5f; }},
        {"curve", "  gradient_type 8\n", [](const Where &w) { return (w.y + 1.5f) / 3.f; }, false, true},
        {"view direction", "  gradient_type 9\n", [](const Where &w) { return std::fabs(w.nz); }, true},
        {"inverted", "  gradient_type 1\n  invert true\n", [](const Where &w) { return 0.5f - w.x; }},
        {"repeated", "  gradient_type 1\n  scale 0.5\n  repeat true\n", [&](const Where &w) { return wrap(2.f * w.x + 0.5f); }},
        {"shifted", "  gradient_type 1\n  shift -0.25\n", [](const Where &w) { return w.x + 0.25f; }},
        // Slopes of 0 at both stops: the smooth cubic 3t^2 - 2t^3.
        {"flat slopes", "  gradient_type 1\n  stop_slope_left float[2](0.0, 0.0)\n  stop_slope_right float[2](0.0, 0.0)\n",
         [](const Where &w) { return w.x + 0.5f; }, false, false,
         [](float t) { return t * t * (3.f - 2.f * t); }},
        {"steep slopes", "  gradient_type 1\n  stop_slope_left float[2](2.0, 2.0)\n  stop_slope_right float[2](2.0, 2.0)\n",
         [](const Where &w) { return w.x + 0.5f; }, false, false,
         [](float t) { return std::clamp(((3.f - 6.f + 2.f * t) * t + 2.f) * t, 0.f, 1.f); }},
    };
    const std::string sphere = sphereMesh(), quad = quadMesh(), uvQuad = quadWithUvs();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char stops[256];
        std::snprintf(stops, sizeof stops,
                      "  stop_colors rgba[2](%g, %g, %g, 1, %g, %g, %g, 1)\n  stop_location float[2](0.0, 1.0)\n",
                      from.r, from.g, from.b, to.r, to.g, to.b);
        const std::string map = "shader \"vyr_color_gradient\" 3 {\n  stop_colors rgba[2](0, 0, 0, 1, 1, 1, 1, 1)\n"
                                "  stop_location float[2](0.0, 1.0)\n" + std::string(kFacingQuad) + "}\n";
        const std::string text = map + "shader \"vyr_color_gradient\" 2 {\n" + stops + c.params +
                                 (c.sphere ? "" : kFacingQuad) + "}\n";
        const Picture p = render(sceneText(text, c.sphere ? sphere : c.uvs ? uvQuad : quad, c.sphere ? kSphereAt : ""), kQuad, 2);
        vyr::pt::CameraModel camera;
        camera.set(p.camera, kQuad, kQuad);
        // Where the pixel's ray meets the quad or the sphere.
        auto where = [&](float px, float py, Where &w) {
            const vyr::pt::Ray ray = camera.generate(px, py, {0.5f, 0.5f});
            w.eye = ray.direction;
            if (c.sphere) {
                const vyr::pt::Vec3 o = ray.origin - vyr::pt::Vec3(0, 0, -4);
                const float b = vyr::pt::dot(o, ray.direction), disc = b * b - (vyr::pt::dot(o, o) - 1.f);
                if (disc < 0.05f)
                    return false;
                w.nz = (o + ray.direction * (-b - std::sqrt(disc))).z;
                return true;
            }
            const float t = (-5.f - ray.origin.z) / ray.direction.z;
            w.x = ray.origin.x + ray.direction.x * t;
            w.y = ray.origin.y + ray.direction.y * t;
            return std::fabs(w.x) < 1.4f && std::fabs(w.y) < 1.4f;
        };
        bool low = false, high = false, middle = false;
        int checked = 0;
        for (int py = 3; py < kQuad - 3; py += 3)
            for (int px = 3; px < kQuad - 3; px += 3) {
                Where w{}, e{};
                if (!where(float(px) + 0.5f, float(py) + 0.5f, w))
                    continue;
                const float t = std::clamp(c.t(w), 0.f, 1.f);
                // The pixel's mean over a 4 x 4 grid, left out where the
                // gradient jumps inside it (where it wraps).
                vyrColor want(0.f);
                bool smooth = true;
                float mean = 0;
                for (int k = 0; k < 16 && smooth; ++k) {
                    smooth = where(float(px) + (float(k % 4) + 0.5f) / 4.f, float(py) + (float(k / 4) + 0.5f) / 4.f, e);
                    const float te = std::clamp(c.t(e), 0.f, 1.f);
                    smooth = smooth && std::fabs(te - t) < 0.25f;
                    const float b = c.blend ? c.blend(te) : te;
                    want = want + (from * (1.f - b) + to * b) * (1.f / 16.f);
                    mean += te / 16.f;
                }
                if (!smooth)
                    continue;
                const vyrColor got = p.at(px, py);
                ASSERT_NEAR(got.r, want.r, 0.03f) << "at " << px << "," << py << " t " << t;
                ASSERT_NEAR(got.g, want.g, 0.03f) << "at " << px << "," << py << " t " << t;
                ASSERT_NEAR(got.b, want.b, 0.03f) << "at " << px << "," << py << " t " << t;
                low |= mean < (c.sphere ? 0.5f : 0.08f);
                high |= mean > 0.92f;
                middle |= std::fabs(mean - 0.5f) < 0.1f;
                ++checked;
            }
        EXPECT_GT(checked, 40);
        EXPECT_TRUE(low && high && middle) << "both stops and their mix are in the picture: " << low << high << middle;
    }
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
        // Overlay: 1 - 2(1 - a)(1 - b) where a >= 0.5, else 2ab; half blended.
        {"overlay", "shader \"vyr_color_blend\" 2 {\n  color1 " + a + "\n  color2 rgb(0.2, 0.2, 0.2)\n  mode 4\n}\n",
         vyrColor(0.74f, 0.28f, 0.14f)},
        // The surface's own constant 0.3, a quarter of the way to blue.
        {"fade", "shader \"vyr_fade\" 2 {\n  fade 0.25\n  color rgb(0, 0, 1)\n}\n", vyrColor(0.225f, 0.225f, 0.475f)},
        {"fade of a texture", "shader \"vyr_color_invert\" 3 {\n  color " + a + "\n}\n"
                              "shader \"vyr_fade\" 2 {\n  \"shader\" @3\n  fade 0.5\n  color rgb(0, 0, 0)\n}\n",
         vyrColor(0.1f, 0.3f, 0.4f)},
        {"no variation", "shader \"vyr_curve_randomize\" 2 {\n  color " + a + "\n  variation 0.0\n  seed 3\n}\n",
         vyrColor(0.8f, 0.4f, 0.2f)},
        {"object id", "shader \"vyr_object_info\" 2 {\n  mode 2\n}\n", vyrColor(0.f)},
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

TEST(Procedurals, MeshHolesTakeTheirShareAndFollowTheSize)
{
    // One hole a repeat: a square 0.7 of it wide, a disc of radius 0.35.
    const struct {
        int mesh;
        double wire;
    } cases[] = {{0, 1.0 - 0.49}, {1, 1.0 - 3.1415927 * 0.35 * 0.35}, {2, 1.0 - 2.0 * 0.42 * 0.42}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mesh);
        std::vector<float> periods;
        for (const float size : {0.5f, 0.25f}) {
            char params[512];
            std::snprintf(params, sizeof params,
                          "shader \"vyr_mesh\" 2 {\n  color rgb(1, 1, 1)\n  \"mesh\" %d\n  uv_projection 0\n" FACING_PLANE
                          "  uv_scale_u %g\n  uv_scale_v %g\n}\n",
                          c.mesh, size, size);
            const Picture p = render(sceneText(params, quadMesh()), kQuad, 2);
            EXPECT_NEAR(statsOf(p, 10, 85).mean, c.wire, 0.05);
            // Two edges a repeat along a row through the holes' middles.
            const std::vector<float> at = crossings(p, 48, 10, 85, 0.45f);
            ASSERT_GE(at.size(), 3u);
            periods.push_back(2.f * (at.back() - at.front()) / float(at.size() - 1) / kPixelsPerUnit);
            EXPECT_NEAR(periods.back(), size, 0.12f * size);
        }
    }
    // The holes show the background colour: blue through the square holes,
    // white on the wire.
    const Picture blue = render(sceneText("shader \"vyr_mesh\" 2 {\n  color rgb(1, 1, 1)\n  background rgb(0, 0, 1)\n"
                                          "  uv_projection 0\n" FACING_PLANE "  uv_scale_u 0.5\n  uv_scale_v 0.5\n}\n",
                                          quadMesh()),
                                kQuad, 2);
    double red = 0, blueSum = 0;
    int n = 0;
    for (int y = 10; y <= 85; ++y)
        for (int x = 10; x <= 85; ++x, ++n) {
            red += blue.at(x, y).r;
            blueSum += blue.at(x, y).b;
        }
    EXPECT_NEAR(red / n, 1.0 - 0.49, 0.05);
    EXPECT_NEAR(blueSum / n, 1.0, 0.05);
}

TEST(Procedurals, FlakesAndBubblesCoverTheirDensity)
{
    auto flakes = [&](float density, float size) {
        char text[256];
        std::snprintf(text, sizeof text, "shader \"vyr_flakes\" 2 {\n  size %g\n  density %g\n  color rgb(1, 1, 1)\n}\n",
                      size, density);
        return render(sceneText(text, quadMesh()), kQuad, 2);
    };
    // The share of the surface on a flake: in proportion to the density.
    auto covered = [](const Picture &p) {
        int n = 0;
        for (int y = 10; y < 86; ++y)
            for (int x = 10; x < 86; ++x)
                n += p.grey(x, y) > 0.02f;
        return double(n) / (76.0 * 76.0);
    };
    const Picture all = flakes(1.f, 0.15f), half = flakes(0.5f, 0.15f);
    EXPECT_GT(covered(all), 0.15);
    EXPECT_NEAR(covered(half) / covered(all), 0.5, 0.12);
    // Flakes twice the size: half the frequency.
    EXPECT_NEAR(crossingRate(all, 10, 85) / crossingRate(flakes(1.f, 0.3f), 10, 85), 2.0, 0.5);

    // Bubbles of radius r, n a unit volume: the plane cuts those within r of
    // it, and the mean of their domes sqrt(r^2 - z^2 - rho^2) / r over the
    // plane is n pi^2 r^3 / 4 (half a 4-ball's volume over r, n of them).
    // The window keeps off the quad's edge pixels, which the white sky
    // shares.
    auto domes = [&](float density) {
        char text[256];
        std::snprintf(text, sizeof text, "shader \"vyr_bubbles\" 2 {\n  size 0.1\n  size_variation 0.0\n  density %.1f\n}\n",
                      density);
        return statsOf(render(sceneText(text, quadMesh()), kQuad, 2), 10, 85).mean;
    };
    // The slope of the mean over the density, through 0, fitted to three.
    double md = 0, dd = 0, last = 0;
    for (const double density : {100.0, 200.0, 400.0}) {
        const double mean = domes(float(density));
        EXPECT_GT(mean, 1.3 * last) << "more bubbles at " << density;
        last = mean;
        md += mean * density;
        dd += density * density;
    }
    EXPECT_NEAR((md / dd) / (9.8696 * 0.05 * 0.05 * 0.05 / 4.0), 1.0, 0.2);
}

TEST(Procedurals, ObjectInfoTellsObjectsApart)
{
    // Two quads side by side, each an object of its own.
    auto half = [](float x0, float x1) {
        vyr::pt::Mesh m;
        m.positions = {{x0, -1.5f, -5}, {x1, -1.5f, -5}, {x1, 1.5f, -5}, {x0, 1.5f, -5}};
        m.indices = {0, 1, 2, 0, 2, 3};
        return meshText(m);
    };
    const std::string second = "object \"Other\" visible {\n" + half(0.1f, 1.5f) + "  material_ref 0\n}\n";
    auto picture = [&](int mode) {
        char text[128];
        std::snprintf(text, sizeof text, "shader \"vyr_object_info\" 2 {\n  mode %d\n}\n", mode);
        return render(sceneText(text, half(-1.5f, -0.1f), "", second), kQuad, 1);
    };
    const Picture colours = picture(0), ids = picture(2);
    const vyrColor left = colours.at(24, 48), right = colours.at(72, 48);
    EXPECT_GT(std::fabs(left.r - right.r) + std::fabs(left.g - right.g) + std::fabs(left.b - right.b), 0.05)
        << "a colour of each object's own";
    EXPECT_NEAR(colours.at(30, 30).r, left.r, 1e-4f) << "one colour over the object";
    EXPECT_NEAR(ids.grey(24, 48), 0.f, 1e-4f);
    EXPECT_NEAR(ids.grey(72, 48), 1.f, 1e-4f);
}

TEST(Procedurals, CurvatureAndOcclusionTraceTheShapeAboutTheHit)
{
    auto curvature = [&](const std::string &params, const std::string &mesh, const char *at) {
        return render(sceneText("shader \"vyr_curvature\" 2 {\n" + params + "}\n", mesh, at), kQuad, 1);
    };
    // A sphere of radius 1 over 0.3: r / R = 0.3, so 0.5 + 0.15.
    EXPECT_NEAR(curvature("  radius 0.3\n", sphereMesh(), kSphereAt).grey(48, 48), 0.65f, 0.03f);
    EXPECT_NEAR(curvature("  radius 0.3\n  contrast 2.0\n", sphereMesh(), kSphereAt).grey(48, 48), 0.8f, 0.05f);
    EXPECT_NEAR(curvature("  radius 0.3\n", quadMesh(), "").grey(48, 48), 0.5f, 0.01f) << "flat";

    // The quad with a black wall standing on it along x = 0, seen edge on:
    // at the wall half the hemisphere is blocked, a radius away none of it.
    // The wall shades the quad's light too: the picture over that of a
    // white quad is the texture.
    vyr::pt::Mesh wall;
    wall.positions = {{0, -1.5f, -5}, {0, 1.5f, -5}, {0, 1.5f, -4.2f}, {0, -1.5f, -4.2f}};
    wall.indices = {0, 1, 2, 0, 2, 3};
    const std::string black = "shader \"rtrt_surface\" 5 {\n  base_color rgb(0, 0, 0)\n  specular 0\n}\n"
                              "material \"Black\" {\n  slot 0 @5\n  id 1\n}\n";
    const std::string walled = "object \"Wall\" visible {\n" + meshText(wall) + "  material_ref 1\n}\n";
    auto occlusion = [&](const char *params) {
        const Picture lit = render(sceneText(black + "shader \"vyr_occlusion_tex\" 2 {\n" + std::string(params) + "}\n",
                                             quadMesh(), "", walled), kQuad, 8);
        const Picture white = render(sceneText(black + "shader \"vyr_color_invert\" 2 {\n  color rgb(0, 0, 0)\n}\n",
                                               quadMesh(), "", walled), kQuad, 8);
        // Mean over a column of the quad, 36 pixels high.
        return [lit, white](int x) {
            double a = 0, b = 0;
            for (int y = 30; y < 66; ++y) {
                a += lit.grey(x, y);
                b += white.grey(x, y);
            }
            return a / b;
        };
    };
    // Pixel x = 48 + 80 / 3 * object x: 0.09 and 0.9 units right of the wall.
    const auto reach = occlusion("  radius 0.5\n  samples 64\n");
    // Blocked: the rays towards it steeper than x / radius, 0.38 of them.
    EXPECT_NEAR(reach(50), 0.62, 0.06);
    EXPECT_NEAR(reach(72), 1.0, 0.02);
    // Twice the reach: 0.39 units from the wall, 0.74 open, not 0.94.
    EXPECT_NEAR(reach(58), 0.94, 0.05);
    EXPECT_NEAR(occlusion("  radius 1.0\n  samples 64\n")(58), 0.76, 0.06);
}

TEST(Procedurals, PatternsBendTheNormalAsBumpHeights)
{
    // A grey quad lit from far right, its bump map the pattern: shading
    // that varies where the pattern tilts the normal, one shade without.
    auto lit = [&](const std::string &texture, const std::string &geometry = "") {
        const std::string bump = texture.empty() ? "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.5, 0.5, 0.5)\n  specular 0\n  roughness 1\n}\n"
                                                 : texture + "shader \"rtrt_surface\" 3 {\n  base_color rgb(0.5, 0.5, 0.5)\n"
                                                             "  specular 0\n  roughness 1\n}\n"
                                                             "shader \"vyr_bumpmap\" 1 {\n  bumpmap @2\n  \"shader\" @3\n"
                                                             "  bump_scale 1500.0\n}\n";
        const std::string text =
            "//---tovrin:oss:010---\n" + bump +
            "shader \"vyr_point_light\" 4 {\n  intensity 300000.0\n}\n"
            "material \"Light\" {\n  slot 0 @4\n  id 1\n}\n"
            "object \"Bulb\" visible {\n  mesh {\n    positions 3 (\n      -0.01 0 0\n      0.01 0 0\n      0 0.01 0\n"
            "    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n  material_ref 1\n"
            "  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 500, 0, 495, 1)\n}\n" +
            geometry + "material \"Bumped\" {\n  slot 0 @1\n" + (geometry.empty() ? "" : "  slot 5 @6\n") + "  id 0\n}\n" +
            "object \"Thing\" visible {\n" + quadMesh() + "  material_ref 0\n}\n"
            "camera \"Camera 1\" {\n  fov 40.0\n}\n";
        return render(text, kQuad, 4);
    };
    const Picture flat = lit("");
    // Mean change of the shading from the flat quad's, over its mean.
    const double level = statsOf(flat, 12, 83).mean;
    ASSERT_GT(level, 0.05);
    auto bent = [&](const Picture &p) {
        double sum = 0;
        for (int y = 12; y <= 83; ++y)
            for (int x = 12; x <= 83; ++x)
                sum += std::fabs(p.grey(x, y) - flat.grey(x, y));
        return sum / (72.0 * 72.0) / level;
    };
    for (const char *kind : {"shader \"vyr_noise\" 2 {\n  scale 0.3\n}\n",
                             "shader \"vyr_fractal_noise\" 2 {\n  scale 0.5\n}\n",
                             "shader \"vyr_worley\" 2 {\n  scale 0.5\n}\n",
                             "shader \"vyr_wood\" 2 {\n  scale 2.0\n}\n",
                             "shader \"vyr_mesh\" 2 {\n  uv_projection 0\n" FACING_PLANE "  uv_scale_u 0.5\n  uv_scale_v 0.5\n  blend_outline true\n}\n",
                             "shader \"vyr_flakes\" 2 {\n  size 0.1\n}\n",
                             "shader \"vyr_bubbles\" 2 {\n  size 0.3\n  density 20.0\n}\n",
                             "shader \"vyr_color_gradient\" 2 {\n  gradient_type 2\n  repeat true\n  scale 0.5\n}\n"}) {
        SCOPED_TRACE(kind);
        EXPECT_GT(bent(lit(kind)), 0.05);
    }
    // Flakes and bubbles as the material's geometry shader.
    for (const char *geometry : {"shader \"vyr_flakes\" 6 {\n  size 0.1\n}\n",
                                 "shader \"vyr_bubbles\" 6 {\n  size 0.3\n  density 20.0\n}\n"}) {
        SCOPED_TRACE(geometry);
        EXPECT_GT(bent(lit("", geometry)), 0.05);
    }
}

// Every procedural, gradient, animation and colour utility of the
// catalogue, on the sphere: finite, not constant (unless it is one value
// over an object), and changed by a parameter.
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
        // Of one value on a lone sphere; traced about a sphere set in a floor.
        bool constant = false, floor = false;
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
        {"vyr_carbon", "  uvmap_projection 2\n", "  uvmap_projection 2\n  uvmap_scale_u 0.5\n  uvmap_scale_v 0.5\n"},
        {"vyr_weave", "  uvmap_projection 2\n", "  uvmap_projection 2\n  uvmap_scale_u 0.5\n  uvmap_scale_v 0.5\n"},
        {"vyr_brushed", "  uvmap_projection 2\n", "  uvmap_projection 2\n  uvmap_angle 90.0\n"},
        {"vyr_lattice_circular", "  uvmap_projection 2\n", "  uvmap_projection 2\n  uvmap_scale_u 0.5\n  uvmap_scale_v 0.5\n"},
        {"vyr_lattice_polygon", "  uvmap_projection 2\n  uvmap_scale_u 0.8\n  uvmap_scale_v 0.8\n",
         "  uvmap_projection 2\n  uvmap_scale_u 0.8\n  uvmap_scale_v 0.8\n  sides 3\n"},
        {"vyr_brushed2", "  uv_projection 0\n" FACING_PLANE, "  uv_projection 0\n" FACING_PLANE "  density 3.0\n"},
        {"vyr_weave2", "  uv_projection 0\n" FACING_PLANE "  warp_color rgb(0.9, 0.9, 0.9)\n  weft_color rgb(0.5, 0.2, 0.2)\n",
         "  uv_projection 0\n" FACING_PLANE "  warp_color rgb(0.9, 0.9, 0.9)\n  weft_color rgb(0.5, 0.2, 0.2)\n"
         "  gap_color rgb(0, 0, 1)\n", false},
        {"vyr_color_gradient", stops, stops + "  gradient_type 2\n", false},
        {"vyr_color_adjust", "  link color @3\n", "  link color @3\n  hue 90.0\n", false},
        {"vyr_color_distance", "  link source @3\n  color_key rgb(0.5, 0.3, 0.5)\n  threshold 0.05\n",
         "  link source @3\n  color_key rgb(0.5, 0.3, 0.5)\n  threshold 0.2\n", false},
        {"vyr_mesh", "  uv_projection 0\n" FACING_PLANE "  uv_scale_u 0.3\n  uv_scale_v 0.3\n",
         "  uv_projection 0\n" FACING_PLANE "  uv_scale_u 0.3\n  uv_scale_v 0.3\n  \"mesh\" 1\n", false},
        {"mapping2d", "  uv_projection 0\n" FACING_PLANE, "  uv_projection 0\n" FACING_PLANE "  uv_scale_u 0.5\n", false},
        {"vyr_flakes", "  size 0.1\n  color rgb(0.9, 0.8, 0.7)\n", "  size 0.1\n  density 0.3\n  color rgb(0.9, 0.8, 0.7)\n",
         false},
        {"vyr_bubbles", "  size 0.25\n  density 27.0\n", "  size 0.25\n  density 64.0\n", false},
        {"vyr_fade", "  \"shader\" @3\n  fade 0.3\n  color rgb(0, 0, 1)\n", "  \"shader\" @3\n  fade 0.8\n  color rgb(0, 0, 1)\n",
         false},
        {"vyr_color_blend", "  link color1 @3\n  color2 rgb(0.2, 0.6, 0.2)\n  mode 4\n",
         "  link color1 @3\n  color2 rgb(0.2, 0.6, 0.2)\n  mode 2\n", false},
        {"vyr_color_invert", "  link color @3\n", "  color rgb(0.2, 0.3, 0.4)\n", false},
        {"convert_rgba_to_float", "  link color @3\n", "  link color @3\n  channel 0\n", false},
        {"vyr_curve_randomize", "  link color @3\n  variation 0.5\n", "  link color @3\n  variation 0.5\n  seed 7\n", false},
        {"vyr_object_info", "", "  mode 1\n", false, false, true},
        {"vyr_backside_mask", "  front 0.3\n", "  front 0.7\n", false, false, true},
        {"animation_float", "  from 0.2\n  to 0.8\n", "  from 0.6\n  to 0.8\n", false, false, true},
        {"animation_color", stops, "  stop_colors rgba[2](0, 1, 0, 1, 1, 1, 1, 1)\n  stop_location float[2](0.0, 1.0)\n",
         false, false, true},
        {"vyr_curvature", "  radius 0.3\n", "  radius 0.3\n  contrast 3.0\n", false, false, false, true},
        {"vyr_occlusion_tex", "  radius 0.5\n", "  radius 0.2\n", false, false, false, true},
    };
    // A floor through the sphere below its middle: a crease about it.
    vyr::pt::Mesh floor;
    floor.positions = {{-4, -0.5f, 0}, {4, -0.5f, 0}, {4, -0.5f, -9}, {-4, -0.5f, -9}};
    floor.indices = {0, 1, 2, 0, 2, 3};
    const std::string floorObject = "object \"Floor\" visible {\n" + meshText(floor) + "  material_ref 0\n}\n";
    constexpr int kSize = 48;
    const std::string sphere = sphereMesh();
    auto picture = [&](const char *kind, const std::string &params, bool floored) {
        const std::string shader = noise + "shader \"" + kind + "\" 2 {\n" + params + "}\n";
        return render(sceneText(shader, sphere, kSphereAt, floored ? floorObject : ""), kSize, 1);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string colours = !c.colours ? "" : c.inside ? inout : two;
        const Picture p = picture(c.kind, colours + c.params, c.floor), q = picture(c.kind, colours + c.changed, c.floor);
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
        const double sd = std::sqrt(std::max(0.0, sq / n - mean * mean));
        if (c.constant)
            EXPECT_LT(sd, 0.01) << "one value over the object";
        else
            EXPECT_GT(sd, 0.01) << "a pattern, not a constant";
        EXPECT_GT(change / n, 0.005) << "the parameter changes the picture";
    }
}

}  // namespace

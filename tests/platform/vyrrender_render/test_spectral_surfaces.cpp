// Surfaces whose reflectance comes from optical constants, through the
// scene parser, the conversion to the tracer and its renderer: metals of
// a measured refractive index and free-standing thin films.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>

#include "support/pt/ptfixtures.h"
#include "tracerpicture.h"
#include "vyrrender/optics/layerstack.h"
#include "vyrrender/optics/metalpresets.h"
#include "vyrrender/optics/samplelist.h"
#include "vyrrender/optics/spectrumcolor.h"
#include "vyrrender/render/vyrspectralsurface.h"

namespace {

using tracerpicture::meshText;
using tracerpicture::Picture;
using tracerpicture::render;

constexpr int kSize = 32;

// Positions moved and turned about +y by `degrees`.
vyr::pt::Mesh placed(vyr::pt::Mesh mesh, double degrees, double z)
{
    const double c = std::cos(degrees * M_PI / 180.0), s = std::sin(degrees * M_PI / 180.0);
    for (auto &p : mesh.positions)
        p = vyrVectorf(float(c * p.x + s * p.z), p.y, float(-s * p.x + c * p.z + z));
    for (auto &n : mesh.normals)
        n = vyrVectorf(float(c * n.x + s * n.z), n.y, float(-s * n.x + c * n.z));
    return mesh;
}

// A square facing +z, one-sided.
vyr::pt::Mesh square(float side)
{
    vyr::pt::Mesh quad;
    const float h = side / 2;
    quad.positions = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    quad.normals.assign(4, vyrVectorf(0, 0, 1));
    quad.indices = {0, 1, 2, 0, 2, 3};
    return quad;
}

// Shader 1 on the first object, a black wall behind on the second (what
// passes straight through meets it, what a front turned by 60 degrees
// reflects passes it by), in a white furnace seen along -z through a
// narrow lens.
std::string sceneText(const std::string &shader, const vyr::pt::Mesh &front, bool wall)
{
    std::string text = "//---tovrin:oss:010---\n" + shader +
                       "shader \"vyr_diffuse\" 3 {\n  diffuse rgb(0, 0, 0)\n}\n"
                       "material \"Front\" {\n  slot 0 @1\n  id 0\n}\n"
                       "material \"Wall\" {\n  slot 0 @3\n  id 1\n}\n"
                       "object \"Front\" visible {\n" +
                       meshText(front) + "  material_ref 0\n}\n";
    if (wall)
        text += "object \"Wall\" visible {\n" + meshText(placed(square(6.f), 0, -12)) + "  material_ref 1\n}\n";
    return text +
           "camera \"Camera 1\" {\n  fov 10.0\n  nested {\n    shader \"rtrt_environment\" 2 {\n      color "
           "rgb(1, 1, 1)\n      ground_shadows false\n    }\n  }\n  \"reflection map\" @2\n}\n";
}

// Mean over the middle 8 x 8 pixels.
vyrColor middle(const Picture &p)
{
    vyrColor sum(0.f);
    for (int y = kSize / 2 - 4; y < kSize / 2 + 4; ++y)
        for (int x = kSize / 2 - 4; x < kSize / 2 + 4; ++x)
            sum = sum + p.at(x, y);
    return sum * (1.f / 64.f);
}

float apart(const vyrColor &a, const vyrColor &b)
{
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

void expectWithin(const vyrColor &seen, const vyrColor &expected, float relative)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], expected[c], relative * expected[c]) << "channel " << c;
}

}  // namespace

TEST(SpectralSurfaces, GoldAndSilverReflectHeadOnWhatTheirIndicesGive)
{
    // A smooth metal sphere in a white furnace shows its reflectance; head
    // on, ((n - 1)^2 + k^2) / ((n + 1)^2 + k^2) at each wavelength, in
    // linear RGB. Near, too, the values of Akenine-Moller et al., Real-Time
    // Rendering, 4th ed., table 9.2, which come from other measurements.
    const struct {
        int preset;
        vyrColor published;
    } metals[] = {{1, vyrColor(1.000f, 0.782f, 0.344f)}, {5, vyrColor(0.972f, 0.960f, 0.915f)}};
    for (const auto &m : metals) {
        SCOPED_TRACE(vyr::metalPresetName(m.preset));
        const vyr::SpectralSamples samples = vyr::metalPreset(m.preset);
        vyr::MultiLayerSpectrum spectrum{};
        for (int i = 0; i < vyr::kMultiLayerSpectrumSize; ++i) {
            const std::complex<double> index = vyr::interpolateIndex(samples, vyr::spectralGridNm(i));
            const double n = index.real(), k = index.imag();
            spectrum[size_t(i)] = float(((n - 1) * (n - 1) + k * k) / ((n + 1) * (n + 1) + k * k));
        }
        const std::array<double, 3> rgb = vyr::spectrumToLinearRgb(spectrum);
        const vyrColor expected(float(std::min(1.0, rgb[0])), float(std::min(1.0, rgb[1])),
                                float(std::min(1.0, rgb[2])));
        const std::string shader = "shader \"vyr_metal_coated\" 1 {\n  preset " + std::to_string(m.preset) +
                                   "\n  roughness 0\n}\n";
        const Picture p =
            render(sceneText(shader, placed(vyr::pt::fixtures::makeSphere(1.f, 96, 48), 0, -8), false), kSize, 8);
        const vyrColor seen = middle(p);
        expectWithin(seen, expected, 0.01f);
        expectWithin(seen, m.published, 0.08f);
    }
}

TEST(SpectralSurfaces, EveryMetalPresetHasAColourOfItsOwn)
{
    vyrColor seen[vyr::kMetalPresetCount];
    for (int preset = 1; preset <= vyr::kMetalPresetCount; ++preset) {
        SCOPED_TRACE(vyr::metalPresetName(preset));
        vyr::LayerStack stack;
        stack.base = vyr::metalPreset(preset);
        ASSERT_FALSE(stack.base.empty());
        const auto table = vyr_reflectance_table(stack);
        for (const vyr::pt::Vec3 &rgb : table->rgb)
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(std::isfinite(rgb[c]));
                EXPECT_GE(rgb[c], 0.f);
                EXPECT_LE(rgb[c], 1.f);
            }
        // A metal reflects more the flatter the light comes.
        EXPECT_GT(table->at(0.05f).y, table->at(1.f).y);
        const vyr::pt::Vec3 head = table->at(1.f);
        seen[preset - 1] = vyrColor(head.x, head.y, head.z);
        for (int other = 1; other < preset; ++other) {
            EXPECT_GT(apart(seen[preset - 1], seen[other - 1]), 0.01f) << vyr::metalPresetName(other);
        }
    }
    EXPECT_TRUE(vyr::metalPreset(0).empty());
    EXPECT_TRUE(vyr::metalPreset(vyr::kMetalPresetCount + 1).empty());
}

TEST(SpectralSurfaces, AThinFilmReflectsTheColourOfItsLayerByTheAngle)
{
    // 100 nm of index 1.5 with air on both sides, in front of a black wall:
    // the picture is the film's reflectance of the white furnace, as the
    // optics give it, head on and at 60 degrees; the two differ.
    vyr::LayerStack stack;
    vyr::constantSamples(stack.base, 1.0, 0.0);
    vyr::StackLayer layer;
    vyr::constantSamples(layer.samples, 1.5, 0.0);
    layer.thickness = 100.0;
    stack.layers.push_back(layer);
    const std::string shader = "shader \"vyr_thinfilm\" 1 {\n  ior 1.5\n  thickness 100\n}\n";
    vyrColor seen[2];
    for (int i = 0; i < 2; ++i) {
        const double degrees = i == 0 ? 0.0 : 60.0;
        SCOPED_TRACE(degrees);
        // Each path reflects or passes by the film's reflectance: many of
        // them for a mean within a per cent.
        const Picture p = render(sceneText(shader, placed(square(4.f), degrees, -8), true), kSize, 64);
        seen[i] = middle(p);

        const vyrColor expected = stack.reflectedColor(std::cos(degrees * M_PI / 180.0), 1.0);
        expectWithin(seen[i], expected, 0.03f);
    }
    EXPECT_GT(apart(seen[1], seen[0]), 0.03f);
}

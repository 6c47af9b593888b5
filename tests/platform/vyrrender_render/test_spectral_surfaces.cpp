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

using tracerpicture::furnaceScene;
using tracerpicture::middle;
using tracerpicture::Picture;
using tracerpicture::placed;
using tracerpicture::render;
using tracerpicture::square;

constexpr int kSize = 32;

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
    // linear RGB (D65 white, each channel clipped alone): within 2 % of the
    // linear values of Akenine-Moller et al., Real-Time Rendering, 4th ed.,
    // table 9.2.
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
            render(furnaceScene(shader, placed(vyr::pt::fixtures::makeSphere(1.f, 96, 48), 0, -8), false), kSize, 8);
        const vyrColor seen = middle(p);
        expectWithin(seen, expected, 0.01f);
        expectWithin(seen, m.published, 0.02f);
        expectWithin(expected, m.published, 0.02f);
        if (m.preset == 1) {
            // Gold's yellow: far more red than blue.
            EXPECT_GT(seen.r, 1.5f * seen.b);
        } else {
            // Silver is a near-white mirror.
            expectWithin(seen, vyrColor(1.f), 0.1f);
        }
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
        const Picture p = render(furnaceScene(shader, placed(square(4.f), degrees, -8), true), kSize, 64);
        seen[i] = middle(p);

        const vyrColor expected = stack.reflectedColor(std::cos(degrees * M_PI / 180.0), 1.0);
        expectWithin(seen[i], expected, 0.03f);
    }
    EXPECT_GT(apart(seen[1], seen[0]), 0.03f);
}

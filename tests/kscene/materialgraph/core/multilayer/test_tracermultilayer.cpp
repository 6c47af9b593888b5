// Multi-layer films in the path tracer: the build-up a specification
// describes, read in the clear or deciphered with the configured key, and
// what a locked one without a key renders as.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "kscene/materialgraph/core/multilayer/cipher/specificationcipher.h"
#include "kscene/materialgraph/core/multilayer/cipher/specificationkey.h"
#include "kscene/materialgraph/core/multilayer/specification/tracermultilayerreader.h"
#include "platform/vyrrender_render/tracerpicture.h"
#include "support/testsupport.h"
#include "vyrrender/optics/layerstack.h"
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

// 300 nm of index 1.5 on an absorbing substrate, outermost first.
const char kSpecification[] = R"({"film": {"n": 1.5}, "metal": {"n": 0.2, "k": 3.0},
  "layers": [{"material": "film", "thickness": 300}, {"material": "metal"}]})";

// The same build-up made here, and its colour by the angle; with an Abbe
// number the film's index follows Cauchy's law through it.
vyrColor expectedColour(double degrees, double abbe = 0.0, double thickness = 300.0, double n = 1.5,
                        double baseN = 0.2, double baseK = 3.0)
{
    vyr::LayerStack stack;
    vyr::constantSamples(stack.base, baseN, baseK);
    vyr::StackLayer film;
    if (abbe > 0)
        film.samples = vyr::cauchySamples(n, abbe);
    else
        vyr::constantSamples(film.samples, n, 0.0);
    film.thickness = thickness;
    stack.layers.push_back(film);
    const std::array<double, 3> rgb =
        vyr::spectrumToLinearRgb(stack.reflectanceSpectrum(std::cos(degrees * M_PI / 180.0), 1.0));
    auto clip = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return vyrColor(clip(rgb[0]), clip(rgb[1]), clip(rgb[2]));
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// `more`: further parameter lines.
std::string filmShader(const std::string &specification, const std::string &data,
                       const std::string &colour = "rgb(0.2, 0.6, 0.2)", const std::string &more = "")
{
    return "shader \"vyr_multilayer_thinfilm\" 1 {\n  specification " + quoted(specification) + "\n  \"data\" " +
           quoted(data) + "\n  color " + colour + "\n  roughness 0\n" + more + "}\n";
}

// 300 nm of index 2.3 on a clear glass of index 1.5 whose index falls with
// the wavelength by an Abbe number of 30.
const char kOnGlass[] = R"({"film": {"n": 2.3}, "glass": {"n": 1.5, "abbe": 30},
  "layers": [{"material": "film", "thickness": 300}, {"material": "glass"}]})";

Picture renderFilm(const std::string &shader, double degrees)
{
    return render(furnaceScene(shader, placed(square(4.f), degrees, -8), true), kSize, 16);
}

void expectWithin(const vyrColor &seen, const vyrColor &expected, float relative)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], expected[c], relative * expected[c] + 0.002f) << "channel " << c;
}

// Made for this run only: letters and digits, as the lock's key is.
std::string throwAwayKey()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string key;
    for (int i = 0; i < 32; ++i)
        key.push_back(kAlphabet[pick(random)]);
    return key;
}

// Sets the key variable for a scope and removes it after.
struct KeyScope {
    explicit KeyScope(const std::string &key) { ::setenv(vyr::kSpecificationKeyVariable, key.c_str(), 1); }
    ~KeyScope() { ::unsetenv(vyr::kSpecificationKeyVariable); }
    KeyScope(const KeyScope &) = delete;
    KeyScope &operator=(const KeyScope &) = delete;
};

class TracerMultiLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv(vyr::kSpecificationKeyVariable);
        vyr::installTracerMultiLayerReader();
    }
    void TearDown() override { vyr_set_multilayer_reader(nullptr); }
};

} // namespace

TEST_F(TracerMultiLayer, AFilmReflectsWhatItsBuildUpGivesByTheAngleReadOrDeciphered)
{
    const std::string key = throwAwayKey();
    std::string locked;
    ASSERT_EQ(vyr::encryptSpecification(kSpecification, key, locked), 0);
    const KeyScope scope(key);
    testsupport::MessageCapture log;
    vyrColor seen[2];
    for (int i = 0; i < 2; ++i) {
        const double degrees = i == 0 ? 0.0 : 60.0;
        SCOPED_TRACE(degrees);
        const vyrColor expected = expectedColour(degrees);
        seen[i] = middle(renderFilm(filmShader(kSpecification, ""), degrees));
        expectWithin(seen[i], expected, 0.03f);
        // Locked: only the enciphered copy, deciphered with the key.
        expectWithin(middle(renderFilm(filmShader("", locked), degrees)), expected, 0.03f);
    }
    EXPECT_GT(std::fabs(seen[0].r - seen[1].r) + std::fabs(seen[0].g - seen[1].g) + std::fabs(seen[0].b - seen[1].b),
              0.03f);
    // A metal substrate lets nothing through: nothing is left out, and the
    // key is in no message.
    EXPECT_FALSE(log.contains("vyr_multilayer_thinfilm")) << log.all();
    EXPECT_FALSE(log.contains(key));
}

TEST_F(TracerMultiLayer, AFilmOfADispersiveDielectricReflectsByItsIndexAtEachWavelength)
{
    // A film 400 nm thick of a layer of index 2.3 and an Abbe number of 15
    // on a weak absorber: its interference follows the index at each
    // wavelength, not the constant one's.
    const std::string dispersive = R"({"film": {"n": 2.3, "abbe": 15}, "base": {"n": 1.5, "k": 0.5},
      "layers": [{"material": "film", "thickness": 400}, {"material": "base"}]})";
    const vyrColor expected = expectedColour(0.0, 15.0, 400.0, 2.3, 1.5, 0.5);
    const vyrColor constant = expectedColour(0.0, 0.0, 400.0, 2.3, 1.5, 0.5);
    ASSERT_GT(std::fabs(expected.r - constant.r) + std::fabs(expected.g - constant.g) +
                  std::fabs(expected.b - constant.b),
              0.03f);
    expectWithin(middle(renderFilm(filmShader(dispersive, ""), 0.0)), expected, 0.03f);
}

TEST_F(TracerMultiLayer, AFilmOnAClearSubstrateReflectsItsColourAndLetsTheRestIntoTheGlass)
{
    // Head on in a white furnace. With a black wall behind, the film's own
    // colour shows (what passes into the glass meets the wall); without
    // the wall what it reflects and what passes through add up to white,
    // or with a substrate colour and no colour density, to its reflection
    // and the rest in the substrate's colour.
    testsupport::MessageCapture log;
    const vyrColor reflected = expectedColour(0.0, 0.0, 300.0, 2.3, 1.5, 0.0);
    ASSERT_GT(std::max({reflected.r, reflected.g, reflected.b}) - std::min({reflected.r, reflected.g, reflected.b}),
              0.03f);
    auto seen = [](const std::string &colour, bool wall) {
        return middle(render(furnaceScene(filmShader(kOnGlass, "", colour, "  color_density 0\n"),
                                          placed(square(4.f), 0, -8), wall),
                             kSize, 16));
    };
    expectWithin(seen("rgb(1, 1, 1)", true), reflected, 0.03f);
    const vyrColor white = seen("rgb(1, 1, 1)", false);
    const vyrColor tint(1.f, 0.3f, 0.1f);
    const vyrColor tinted = seen("rgb(1, 0.3, 0.1)", false);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(white[c], 1.f, 0.02f) << "channel " << c;
        EXPECT_NEAR(tinted[c], reflected[c] + (1.f - reflected[c]) * tint[c], 0.02f) << "channel " << c;
    }
    EXPECT_FALSE(log.contains("vyr_multilayer_thinfilm")) << log.all();
}

TEST_F(TracerMultiLayer, AClearSubstrateWithDispersionOnRefractsByItsAbbeNumber)
{
    // The glass below the film has the substrate's index at the d line and,
    // with "dispersion" on, the Abbe number its indices give, which splits
    // the bands of a path through it; off, one index for all.
    for (const bool dispersion : {false, true}) {
        SCOPED_TRACE(dispersion ? "dispersion" : "one index");
        tracerpicture::Scene scene;
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(
            scene.scene,
            furnaceScene(filmShader(kOnGlass, "", "rgb(1, 1, 1)", dispersion ? "  dispersion true\n" : ""),
                         placed(square(4.f), 0, -8), false),
            error))
            << error;
        const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, 8, 8);
        // The film's material is the glass; the other is the one a mesh
        // without a material of its own would take.
        const auto film = std::find_if(desc.materials.begin(), desc.materials.end(),
                                       [](const vyr::pt::Material &m) { return m.transmission == 1.f; });
        ASSERT_NE(film, desc.materials.end());
        const vyr::pt::Material &m = *film;
        EXPECT_TRUE(m.reflectance);
        EXPECT_NEAR(m.ior, 1.5f, 2e-3f);
        EXPECT_NEAR(m.abbe, dispersion ? 30.f : 0.f, 0.3f);
        EXPECT_EQ(bool(m.wavelengths), dispersion);
    }
}

TEST_F(TracerMultiLayer, ALockedFilmWithoutAKeyRendersItsColourAndSaysSoOnce)
{
    std::string locked;
    ASSERT_EQ(vyr::encryptSpecification(kSpecification, throwAwayKey(), locked), 0);
    testsupport::MessageCapture log;
    const std::string shader = filmShader("", locked);
    const vyrColor plain = middle(renderFilm(shader, 0));
    // Not the film's colour: the substrate colour's plastic, green.
    EXPECT_GT(plain.g, plain.r * 1.5f);
    EXPECT_GT(std::fabs(plain.g - expectedColour(0).g), 0.05f);
    renderFilm(shader, 0);
    EXPECT_EQ(log.count(VYR_MSG_INFO, "locked and no key is configured"), 1) << log.all();

    // A wrong key deciphers to nothing that reads: said, never shown.
    const std::string wrong = throwAwayKey();
    const KeyScope scope(wrong);
    const vyrColor garbled = middle(renderFilm(shader, 0));
    EXPECT_GT(garbled.g, garbled.r * 1.5f);
    EXPECT_EQ(log.count(VYR_MSG_INFO, "which does not read"), 1) << log.all();
    EXPECT_FALSE(log.contains(wrong));
}

TEST_F(TracerMultiLayer, WithoutAReaderTheFilmIsAPlasticOfItsColour)
{
    vyr_set_multilayer_reader(nullptr);
    testsupport::MessageCapture log;
    const vyrColor plain = middle(renderFilm(filmShader(kSpecification, ""), 0));
    EXPECT_GT(plain.g, plain.r * 1.5f);
    EXPECT_EQ(log.count(VYR_MSG_INFO, "the layer build-up (a plastic of the substrate colour)"), 1) << log.all();
}

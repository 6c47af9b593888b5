// Metallic paint and velvet through the scene parser and the conversion to
// the tracer: their flakes, coat thickness and edginess reach the picture.
#include <gtest/gtest.h>

#include <string>

#include "support/pt/ptfixtures.h"
#include "tracerpicture.h"

namespace {

using tracerpicture::furnaceScene;
using tracerpicture::middle;
using tracerpicture::Picture;
using tracerpicture::placed;
using tracerpicture::render;
using tracerpicture::square;

constexpr int kSize = 48;

// A square beyond the frame's edges: the lens sees 10 degrees, 1.4 wide at
// a distance of 8.
vyr::pt::Mesh screen() { return placed(square(1.6f), 0, -8); }

}  // namespace

TEST(PaintSurfaces, AMetallicPaintShowsFlakesOfItsCoverageAndSizeInTheirOwnColour)
{
    // Red base, blue flakes: in a white furnace a pixel shows one or the
    // other, flakes on the coverage's share of the surface.
    auto flakes = [](const std::string &coverage, const std::string &size, int passes) {
        const Picture p = render(furnaceScene("shader \"metallic_paint\" 1 {\n  base rgb(0.8, 0.05, 0.05)\n"
                                              "  metal rgb(0.05, 0.05, 0.8)\n  metal_coverage " +
                                                  coverage + "\n  metal_flake_visibility 1.0\n  metal_flake_size " +
                                                  size + "\n  clearcoat rgb(0, 0, 0)\n}\n",
                                              screen(), false),
                                 2 * kSize, passes);
        int blue = 0;
        for (int y = 0; y < 2 * kSize; ++y)
            for (int x = 0; x < 2 * kSize; ++x)
                blue += p.at(x, y).b > p.at(x, y).r ? 1 : 0;
        return float(blue) / float(4 * kSize * kSize);
    };
    // Flakes 0.08 across, some five pixels.
    EXPECT_NEAR(flakes("0.25", "0.08", 4), 0.25f, 0.1f);
    EXPECT_NEAR(flakes("0.75", "0.08", 4), 0.75f, 0.1f);
    // Flakes far smaller than a pixel blend into one even colour over its
    // samples, redder where they cover less than half.
    EXPECT_LT(flakes("0.3", "0.00001", 64), 0.02f);
}

TEST(PaintSurfaces, TheClearCoatsThicknessTintsThePaintBelowIt)
{
    // A white paint under a yellow coat: the thicker the coat, the less
    // blue comes back through it; a coat of no thickness tints nothing
    // below it.
    auto seen = [](const std::string &thickness) {
        return middle(render(furnaceScene("shader \"metallic_paint\" 1 {\n  base rgb(1, 1, 1)\n  metal_coverage 0.0\n"
                                          "  clearcoat rgb(1, 1, 0.5)\n  \"thickness multiplier\" " +
                                              thickness + "\n}\n",
                                          screen(), false),
                             kSize, 8));
    };
    const vyrColor none = seen("0.0"), one = seen("1.0"), two = seen("2.0");
    EXPECT_GT(none.b, 0.9f);
    EXPECT_LT(one.b, 0.75f * none.b);
    EXPECT_LT(two.b, 0.75f * one.b);
    EXPECT_NEAR(two.r, none.r, 0.03f);
}

TEST(PaintSurfaces, AVelvetsEdginessKeepsItsSheenOffTheMiddle)
{
    // A black velvet seen head on in a white furnace: with edginess 0 its
    // sheen lights the middle too, with 10 hardly at all.
    auto seen = [](const std::string &edginess) {
        return middle(render(furnaceScene("shader \"vyr_velvet\" 1 {\n  diffuse rgb(0, 0, 0)\n  backscatter 0.0\n"
                                          "  edginess " +
                                              edginess + "\n}\n",
                                          screen(), false),
                             kSize, 8))
            .g;
    };
    EXPECT_GT(seen("0.0"), 0.9f);
    EXPECT_LT(seen("10.0"), 0.05f);
}

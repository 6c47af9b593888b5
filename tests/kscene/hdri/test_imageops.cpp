// Four-pixel images, the prepared colour modifier, blur and tilt.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kscene/hdri/quadimage.h"

using namespace vyr::hdri;

namespace {

// The fixed seed makes a failure repeatable. Values lie between 0 and 1, which suits tests that
// treat 1 as the brightest value.
QuadImage randomImage(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0, 1);
    QuadImage im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.set(x, y, d(rng), d(rng), d(rng));
    return im;
}

QuadImage constantImage(int w, int h, float v)
{
    QuadImage im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.set(x, y, v, v, v);
    return im;
}

// Reads one channel, enough for tests whose images are grey or whose channels go through the same
// steps.
float red(const QuadImage &im, int x, int y)
{
    float r, g, b;
    im.get(x, y, r, g, b);
    return r;
}

} // namespace

TEST(QuadImage, LayoutCopyAndMove)
{
    QuadImage a = randomImage(6, 3, 1);
    // Rows are padded to a multiple of four pixels, so width 6 has stride 8. That makes two blocks
    // per row and 2 * 3 = 6 in the image.
    EXPECT_EQ(a.stride(), 8);
    EXPECT_EQ(a.blockCount(), 6u);
    QuadImage b = a;
    EXPECT_EQ(red(b, 5, 2), red(a, 5, 2));
    QuadImage c = std::move(b);
    // The moved-from image must report itself empty and zero wide, not keep its old size without
    // any pixels.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(red(c, 5, 2), red(a, 5, 2));
}

TEST(QuadImage, BilinearWrapsAtTheRightEdge)
{
    QuadImage im = constantImage(4, 2, 0);
    im.set(0, 0, 8, 0, 0);
    // A coordinate of 0 to 1 spans the columns 0 to width - 1. In a 4-wide image 1/6 lands at 1/6
    // * 3 = 0.5, where the 8 in column 0 and the 0 in column 1 average to 4.
    const float u[4] = {1.0f, 0.0f, 1.0f / 6, 0.5f}, v[4] = {0, 0, 0, 0.5f};
    const Rgb4 s = im.sampleBilinear(u, v);
    EXPECT_EQ(s.r[1], 8);
    EXPECT_FLOAT_EQ(s.r[2], 4); // half-way between columns 0 and 1
    float r, g, b;
    im.sampleBilinear(-0.5f, 0, r, g, b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 0);
}

TEST(ColorModifierOp, MatchesTheModifier)
{
    ColorModifier grey(ColorModifier::Saturation{-1});
    ColorModifierOp op(grey);
    float r[4] = {0.2f, 1, 0, 3}, g[4] = {0.4f, 0, 0, 1}, b[4] = {0.8f, 0, 0, 2};
    op.apply(r, g, b);
    for (int i = 0; i < 4; ++i) {
        // Taking all saturation away raises the three channels to the largest of them, so (0.2,
        // 0.4, 0.8) becomes 0.8 throughout. A pixel that is already black stays black.
        const float m = i == 0 ? 0.8f : (i == 1 ? 1 : (i == 2 ? 0 : 3));
        EXPECT_FLOAT_EQ(r[i], m);
        EXPECT_FLOAT_EQ(g[i], m);
        EXPECT_FLOAT_EQ(b[i], m);
    }
    // Hue 0.5 is half a turn of the colour circle, which takes red to cyan.
    ColorModifierOp hue(ColorModifier(ColorModifier::Hue{0.5f}));
    float rr = 1, gg = 0, bb = 0;
    hue.apply(rr, gg, bb);
    EXPECT_NEAR(rr, 0, 1e-6);
    EXPECT_NEAR(gg, 1, 1e-6);
    EXPECT_NEAR(bb, 1, 1e-6);
    ColorModifier squared;
    // Gamma 1 squares the magnitude and keeps the sign: -0.5 becomes -0.25 and 3 becomes 9.
    squared.setGamma(1);
    ColorModifierOp sq(squared);
    rr = -0.5f, gg = 0, bb = 3;
    sq.apply(rr, gg, bb);
    EXPECT_NEAR(rr, -0.25f, 1e-5);
    EXPECT_EQ(gg, 0);
    EXPECT_NEAR(bb, 9, 1e-4);
    EXPECT_TRUE(ColorModifierOp(ColorModifier()).isNeutral());
}

TEST(Blur, Radius)
{
    EXPECT_EQ(BlurKernel(1).radius(1024, 512, 1), 11);
    // Sigma is 1024 / 100 * 1 * 0.5 = 5.12 pixels. The kernel reaches out until its weight falls
    // to 1e-4, which is 4.29 * 5.12 = 21.97, rounded up to 22. The larger last argument is what
    // widens it from the 11 above.
    EXPECT_EQ(BlurKernel(1).radius(1024, 512, 1000), int(std::ceil(std::sqrt(-2 * std::log(1e-4)) * 5.12)));
    EXPECT_EQ(BlurKernel(1).radius(1024, 512, 1000), 22);
    EXPECT_EQ(BlurKernel(0.001f).radius(1024, 512, 1), 0);
    EXPECT_FALSE(BlurKernel(-2).isActive());
    // Sigma would be 32 here and the kernel wider than the image is high, so the radius is held at
    // 31.
    EXPECT_EQ(BlurKernel(100).radius(64, 32, 1), 31);
}

TEST(Blur, AgreesWithANaiveGaussian)
{
    const int w = 64, h = 32;
    const float amount = 10;
    const QuadImage source = randomImage(w, h, 7);
    QuadImage blurred = source;
    BlurKernel(amount).blurImage(blurred, 1, nullptr);

    const double sigma = w / 100.0 * amount * 0.5;
    const int r = BlurKernel(amount).radius(w, h, 1);
    // The reference below uses the same radius, so a wrong radius would go unnoticed there. It is
    // checked by value first.
    ASSERT_EQ(r, 7);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0, wsum = 0;
            // Rows beyond the top or bottom are left out and wsum adds up the weights that remain,
            // so the edges do not darken.
            for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j) {
                const double wy = std::exp(-double(j - y) * (j - y) / (2 * sigma * sigma));
                wsum += wy;
                for (int k = -r; k <= r; ++k) {
                    const double wx = std::exp(-double(k) * k / (2 * sigma * sigma));
                    // Columns wrap around. The second modulo handles negative results: x = 0 with
                    // k = 7 gives -7 and then column 57.
                    acc += wy * wx * red(source, ((x - k) % w + w) % w, j);
                }
            }
            double wxsum = 0;
            for (int k = -r; k <= r; ++k)
                wxsum += std::exp(-double(k) * k / (2 * sigma * sigma));
            worst = std::max(worst, std::fabs(acc / (wsum * wxsum) - red(blurred, x, y)));
        }
    EXPECT_LT(worst, 1e-5);
}

TEST(Blur, WrapsInAzimuthButNotOverThePoles)
{
    QuadImage im = constantImage(64, 32, 0);
    im.set(0, 0, 100, 100, 100);
    BlurKernel(5).blurImage(im, 100, nullptr);
    // Column 63 is next to column 0 across the seam and must receive some light. Row 31 must stay
    // black, since row 0 is not its neighbour.
    EXPECT_GT(red(im, 63, 0), 0);
    EXPECT_EQ(red(im, 0, 31), 0);
    QuadImage untouched = randomImage(16, 8, 3), copy = untouched;
    // Both an amount of zero and one too small to reach the next pixel must leave the values
    // exactly as they were.
    BlurKernel(0).blurImage(copy, 1, nullptr);
    BlurKernel(0.001f).blurImage(copy, 1, nullptr);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(red(copy, x, 4), red(untouched, x, 4));
}

TEST(Tilt, AzimuthShiftsWholeColumns)
{
    const float quarter = 3.14159265358979323846f / 2;
    const QuadImage source = randomImage(1024, 4, 11);
    const TiltTransform tilt(quarter, 0);
    ASSERT_TRUE(tilt.needed(1024));
    const QuadImage out = tilt.tiltImage(source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 1024; ++x)
            ASSERT_EQ(red(out, x, y), red(source, (x + 256) % 1024, y));
    // 0.001 radians is 0.001 * 1024 / 6.28, about 0.16 of a column, too little to move anything.
    EXPECT_FALSE(TiltTransform(0.001f, 0).needed(1024));
    EXPECT_FALSE(TiltTransform(0, 0).needed(1024));
    EXPECT_FALSE(TiltTransform(7, 4).needed(1024)); // out of range: both 0
}

TEST(Tilt, InclinationTurnsTheSphere)
{
    // Brightness by row; a half turn about y puts the top at the bottom.
    const int w = 64, h = 32;
    QuadImage im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.set(x, y, float(y), 0, 0);
    const QuadImage out = TiltTransform(0, 3.14159265f).tiltImage(im);
    // Since a pixel's value is its source row, the result says directly which row was sampled.
    // Output row 0 should read about 31, within 0.6 of a row.
    EXPECT_NEAR(red(out, 10, 0), float(h - 1), 0.6f);
    EXPECT_NEAR(red(out, 10, h - 1), 0, 0.6f);
}

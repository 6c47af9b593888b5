// Every CPU kernel against a scalar double-precision reference, by spans
// and as whole images.
#include "cpufixture.h"

#include "kscene/fuse/cpubloom.h"

using namespace vyr::fuse;
using namespace cputest;

namespace {

double clamp01(double x)
{
    return std::min(std::max(x, 0.0), 1.0);
}

double lum(const Rgba &p)
{
    // The weights add up to 1, so the luminance of a grey is the grey value itself.
    return 0.212671 * p.c[0] + 0.71516 * p.c[1] + 0.072169 * p.c[2];
}

class CpuKernelTest : public Pixels {
protected:
    void SetUp() override
    {
        // A width of 37 is no multiple of 4, 8 or 16, so a row always leaves a remainder after
        // whole vector blocks.
        make(37, 5);
        ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
        m_source = m_graph.addImageSource(":image");
        m_source->isBlockLayer = true;
    }

    // The operation's output, by spans and then from its whole-image
    // evaluation, against the reference.
    void check(Op *op, const std::function<Rgba(const Rgba &, double, double)> &reference)
    {
        // Each operation is tested on two routes that must agree with the same reference. The
        // first run overwrites m_data, so the input is restored before the second. evaluateImage
        // returns a separate image, which has to be written back into the layer before
        // expectPixels can see it; the block is bound both while the kernel reads and while the
        // layer is written.
        m_graph.setOutput(":image", op);
        auto program = build(m_graph);
        ASSERT_TRUE(program);
        ASSERT_TRUE(program->spanCapable());
        ASSERT_TRUE(program->execute(whole()));
        expectPixels(reference);
        m_data = m_original;
        m_state->bindBlock(whole());
        RgbaImagePtr image = program->kernel(op->id)->evaluateImage();
        m_state->unbindBlock();
        ASSERT_TRUE(image);
        m_state->bindBlock(whole());
        m_state->writeLayerImage({0, 4}, *image);
        m_state->unbindBlock();
        expectPixels(reference);
    }

    Graph m_graph;
    ImageSource *m_source = nullptr;
};

} // namespace

TEST_F(CpuKernelTest, LiftGammaGain)
{
    LiftGammaGain *op = m_graph.addLiftGammaGain(m_source);
    op->lift = 0.05f;
    op->gain = 1.7f;
    op->gamma = 0.45f;
    // Negative colour is clamped before the power, since a negative base with a fractional
    // exponent gives NaN: an input of -0.1 yields just the lift, 0.05. Alpha gets the clamp but
    // none of the grading.
    check(op, [](const Rgba &p, double, double) {
        Rgba r;
        for (int c = 0; c < 3; ++c)
            r.c[c] = 0.05 + 1.7 * std::pow(std::max(p.c[c], 0.0), 0.45);
        r.c[3] = std::max(p.c[3], 0.0);
        return r;
    });
}

TEST_F(CpuKernelTest, RationalCubicOfTheFilmicToneMap)
{
    RationalCubic *op = m_graph.addRationalCubic(m_source);
    op->setCoefficients(10.45f, 0.56f, 4.77f);
    op->strength = 0.8f;
    check(op, [](const Rgba &p, double, double) {
        Rgba r = p;
        for (int c = 0; c < 3; ++c) {
            const double x = p.c[c];
            // Strength mixes between the input and the curve, so 0 would return x and 1 the full
            // curve.
            r.c[c] = ((0.56 * x + 10.45 * x * x) / (1 + 4.77 * x + 10.45 * x * x) - x) * 0.8 + x;
        }
        return r;
    });
    // Checks the formula itself, not the kernel: 0.18 gives 0.4394 / 2.1972, which is about 0.2.
    const double f = (0.56 * 0.18 + 10.45 * 0.0324) / (1 + 4.77 * 0.18 + 10.45 * 0.0324);
    EXPECT_NEAR(f, 0.2, 0.01);
}

TEST_F(CpuKernelTest, CurvesBelowBetweenAndPastTheKnots)
{
    Curves *op = m_graph.addCurves(m_source);
    const float x[3] = {0.1f, 0.5f, 1.0f};
    // Three knots make two cubic segments that share their end value, hence seven numbers: segment
    // 0 uses y[0] to y[3] and segment 1 uses y[3] to y[6].
    const float y[7] = {0.05f, 0.2f, 0.3f, 0.45f, 0.6f, 0.8f, 0.9f};
    op->count = 3;
    std::copy(x, x + 3, op->x);
    std::copy(y, y + 7, op->y);
    op->outSlope = 0.7f;
    // Below the first knot the curve is constant; past the last it goes on as a line, so 1.5 gives
    // 0.5 * 0.7 + 0.9 = 1.25.
    check(op, [&](const Rgba &p, double, double) {
        Rgba r = p;
        for (int c = 0; c < 3; ++c) {
            const double v = double(float(p.c[c]));
            double out;
            if (v <= x[0]) {
                out = y[0];
            } else if (v >= x[2]) {
                out = (v - x[2]) * 0.7 + y[6];
            } else {
                const int k = v < x[1] ? 0 : 1;
                // t is simply linear in x between the knots. For 0.3 it is 0.5, and the Bernstein
                // sum over 0.05, 0.2, 0.3 and 0.45 gives 0.25.
                const double t = (v - x[k]) / (x[k + 1] - x[k]);
                const double *cp = nullptr;
                double c4[4] = {y[3 * k], y[3 * k + 1], y[3 * k + 2], y[3 * k + 3]};
                cp = c4;
                out = std::pow(1 - t, 3) * cp[0] + 3 * std::pow(1 - t, 2) * t * cp[1] + 3 * (1 - t) * t * t * cp[2] +
                      t * t * t * cp[3];
            }
            r.c[c] = out;
        }
        return r;
    });
}

TEST_F(CpuKernelTest, VibranceBothBranches)
{
    for (float vib : {0.6f, -0.4f}) {
        m_data = m_original;
        Vibrance *op = m_graph.addVibrance(m_source, vib, 0.3f);
        // A positive amount boosts dull colours most: the gain is 1.3 * 1.6 = 2.08 at saturation 0
        // and 1.3 at 1. A negative amount takes most from vivid ones, down to 1.1 at saturation 1.
        // The small constant keeps black from dividing by zero. Negative channels can push the
        // saturation above 1.
        check(op, [&](const Rgba &p, double, double) {
            const double hi = std::max({p.c[0], p.c[1], p.c[2]}), lo = std::min({p.c[0], p.c[1], p.c[2]});
            const double s = (hi - lo) / (hi + 0.00001);
            const double gain = vib > 0 ? (1 + 0.3) * (1 + vib * (1 - s) * (1 - s)) : 1 + 0.3 + vib * s * s * 0.5;
            Rgba r = p;
            for (int c = 0; c < 3; ++c)
                r.c[c] = std::max(lum(p) + std::max(gain, 0.0) * (p.c[c] - lum(p)), 0.0);
            return r;
        });
        m_data = m_original;
    }
}

TEST_F(CpuKernelTest, VignetteDarkensTowardsTheCorners)
{
    Vignette *op = m_graph.addVignette(m_source);
    op->color[0] = 0.1f;
    op->color[1] = 0.2f;
    op->color[2] = 0.3f;
    op->width = 1.7f;
    op->intensity = 0.8f;
    // The fifth powers keep the middle almost untouched. The mix is 0 at the centre and about 0.75
    // at the very corner, where both distances are 0.85.
    check(op, [](const Rgba &p, double u, double v) {
        const double d = clamp01(
            std::sqrt(std::pow(std::fabs((u - 0.5) * 1.7), 5) + std::pow(std::fabs((v - 0.5) * 1.7), 5)) * 0.8);
        const double color[3] = {0.1, 0.2, 0.3};
        Rgba r = p;
        for (int c = 0; c < 3; ++c)
            r.c[c] = p.c[c] + (color[c] - p.c[c]) * d;
        return r;
    });
}

TEST_F(CpuKernelTest, ColorTransformTakesTheColumns)
{
    auto *op = new ColorTransform(m_source);
    // Each row holds what one input channel adds to the three outputs. Pure red gives 0.9, 0.1,
    // -0.2; a kernel that read the matrix transposed would give 0.9, 0.3, -0.1.
    const double m[3][3] = {{0.9, 0.1, -0.2}, {0.3, 1.1, 0.05}, {-0.1, 0.2, 0.8}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            op->matrix[i][c] = m[i][c];
    m_graph.add(op);
    check(op, [&](const Rgba &p, double, double) {
        Rgba r = p;
        for (int c = 0; c < 3; ++c)
            r.c[c] = p.c[0] * m[0][c] + p.c[1] * m[1][c] + p.c[2] * m[2][c];
        return r;
    });
}

TEST_F(CpuKernelTest, AlphaOverClampsTheAlphas)
{
    LiftGammaGain *top = m_graph.addLiftGammaGain(m_source);
    top->lift = 0.5f;
    // Zero gain turns the top layer into a flat 0.5 that still carries the source's alpha, with
    // negatives clamped to 0.
    top->gain = 0.0f;
    top->gamma = 1.0f;
    AlphaOver *op = m_graph.addAlphaOver(top, m_source);
    op->opacity = 0.7f;
    // The top alpha is clamped after the opacity, so 2 * 0.7 counts as 1. With both alphas at 0.5,
    // a is 0.35 and the resulting alpha is 0.35 + 0.65 * 0.5 = 0.675.
    check(op, [](const Rgba &p, double, double) {
        const double a = clamp01(std::max(p.c[3], 0.0) * 0.7);
        Rgba r;
        for (int c = 0; c < 3; ++c)
            r.c[c] = p.c[c] + (0.5 - p.c[c]) * a;
        r.c[3] = a + (1 - a) * clamp01(p.c[3]);
        return r;
    });
}

// ---------------------------------------------------------- whole images

namespace {

RgbaImagePtr flat(int w, int h, float value)
{
    // The value goes into all four channels, alpha included.
    RgbaImagePtr image = RgbaImage::create(w, h);
    std::fill(image->data(), image->data() + image->pixelCount(), vyr::float4::splat(value));
    return image;
}

// A kernel that hands out a fixed image.
class Fixed : public CpuKernel {
public:
    explicit Fixed(RgbaImagePtr image) : m_image(std::move(image)) {}
    bool supportsSpans() const override { return false; }
    vyr::float4 *evaluateSpan(vyr::float4 *b, const PixelSpan &) const override { return b; }
    RgbaImagePtr evaluateImage() const override
    {
        // Hands out a fresh copy each time, so a kernel that works in place cannot change the
        // image a test compares with later.
        RgbaImagePtr copy = RgbaImage::create(m_image->width(), m_image->height());
        std::copy(m_image->data(), m_image->data() + m_image->pixelCount(), copy->data());
        return copy;
    }

private:
    RgbaImagePtr m_image;
};

} // namespace

TEST(CpuBlur, MatchesADirectConvolutionWithRenormalisedEdges)
{
    // Sizes that reach every path: taps wider than the image, rows with an
    // interior of a few pixels, of whole vector blocks with tails, and more
    // than one column strip.
    struct Case {
        int width, height;
        float radius;
    };
    // Radius 7.5 gives eight weights and a reach of 7, more than the whole width of 5, so each
    // pixel there has taps outside the image.
    for (const Case &c : {Case{9, 6, 3.5f}, Case{5, 3, 7.5f}, Case{37, 13, 5.5f}, Case{301, 7, 9.5f}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", radius " << c.radius);
        RgbaImagePtr source = RgbaImage::create(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    source->at(x, y)[ch] = float((x * 7 + y * 3 + ch) % 5) * 0.3f;
        const std::vector<float> w = blurWeights(c.radius, 4.0f);
        ASSERT_EQ(w.size(), size_t(std::ceil(c.radius)));
        const int reach = int(w.size()) - 1;
        RgbaImagePtr out = separableBlur(*source, w);
        // Computed independently of blurWeights. The 4 is the falloff passed to it above, so the
        // weight at distance t is exp(-(4t / radius)^2).
        auto weight = [&](int t) { return std::exp(-std::pow(t * 4.0 / c.radius, 2)); };
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // Horizontal then vertical, each renormalised on its own.
                    double sum = 0, norm = 0;
                    for (int dy = -reach; dy <= reach; ++dy) {
                        // Taps outside the image are left out of both the sum and the norm, which
                        // keeps the border from darkening.
                        if (y + dy < 0 || y + dy >= c.height)
                            continue;
                        double row = 0, rowNorm = 0;
                        for (int dx = -reach; dx <= reach; ++dx)
                            if (x + dx >= 0 && x + dx < c.width) {
                                row += weight(std::abs(dx)) * source->at(x + dx, y + dy)[ch];
                                rowNorm += weight(std::abs(dx));
                            }
                        sum += weight(std::abs(dy)) * row / rowNorm;
                        norm += weight(std::abs(dy));
                    }
                    ASSERT_NEAR(out->at(x, y)[ch], sum / norm, 1e-5 * std::max(1.0, sum / norm))
                        << x << ", " << y << ", channel " << ch;
                }
    }
    // A radius of 0 rounds up to no weights at all, not to a single centre weight.
    EXPECT_TRUE(blurWeights(0.0f, 4.0f).empty());
}

TEST(CpuBloom, AFlatImageStaysFlatToTheBorder)
{
    for (bool threshold : {false, true}) {
        Fixed input(flat(23, 17, 0.6f));
        BloomKernel bloom(&input, 6.0f, 0.4f);
        // The value 0.6 lies above both limits, so the threshold lets the whole image into the
        // bloom.
        if (threshold)
            bloom.setThreshold(0.2f, 0.4f);
        RgbaImagePtr out = bloom.evaluateImage();
        ASSERT_TRUE(out);
        // Checks the blur alone first, so that a failure can be told apart from one in the mix.
        const RgbaImagePtr blurred = separableBlur(*flat(23, 17, 0.6f), blurWeights(6.0f, 16.0f));
        for (size_t k = 0; k < out->pixelCount(); ++k) {
            ASSERT_NEAR(blurred->data()[k][0], 0.6f, 1e-6);
            if (threshold) {
                // h = 0.4 * 0.6 in colour and 0.4 * 1 in alpha over the pixel.
                ASSERT_NEAR(out->data()[k][0], 0.6 * (1 - 0.4) + 0.4 * 0.6, 1e-5);
                ASSERT_NEAR(out->data()[k][3], 0.6f, 1e-6);
            } else {
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(out->data()[k][c], 0.6f, 1e-5) << k;
            }
        }
    }
}

TEST(CpuBloom, StrengthZeroAndAHardThresholdAboveEverything)
{
    RgbaImagePtr image = flat(8, 8, 0.3f);
    // One bright pixel and one alpha above 1 make any leftover blur or clamping visible.
    image->at(3, 3) = vyr::float4::splat(5.0f);
    image->at(1, 1)[3] = 2.0f;
    Fixed input(image);
    BloomKernel none(&input, 4.0f, 0.0f);
    RgbaImagePtr out = none.evaluateImage();
    EXPECT_EQ(out->at(3, 3)[0], 5.0f);
    EXPECT_EQ(out->at(1, 1)[3], 1.0f) << "alpha clamped in the plain mix";
    BloomKernel high(&input, 4.0f, 1.0f);
    // Both limits at 10 make a hard step above the brightest value, 5. Nothing blooms even at full
    // strength, and the exact comparison also shows that this path leaves the alpha of 2
    // unclamped.
    high.setThreshold(10.0f, 10.0f);
    EXPECT_TRUE(high.thresholdActive());
    out = high.evaluateImage();
    for (size_t k = 0; k < out->pixelCount(); ++k)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out->data()[k][c], image->data()[k][c]);
    BloomKernel refused(&input, 4.0f, 1.0f);
    // An upper limit below the lower one is refused, and the threshold stays inactive.
    refused.setThreshold(0.5f, 0.2f);
    EXPECT_FALSE(refused.thresholdActive());
}

TEST(CpuChromatic, ZeroFactorsLeaveTheImageAsItIs)
{
    // The values differ by 0.1 per column, 0.35 per row and 0.05 per channel, so a shift by even a
    // small part of a pixel or a mix-up of channels exceeds the tolerance.
    RgbaImagePtr image = RgbaImage::create(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c)
                image->at(x, y)[c] = float(x * 0.1 + y * 0.35 + c * 0.05);
    Fixed input(image);
    ChromaticKernel chromatic(&input, 0.0f, 0.0f, 0.0f);
    RgbaImagePtr out = chromatic.evaluateImage();
    ASSERT_TRUE(out);
    // Every sample falls on the pixel's own centre: nothing moves, nothing blurs.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(out->at(x, y)[c], image->at(x, y)[c], 1e-5) << x << "," << y << "," << c;
}

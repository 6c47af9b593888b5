// The GPU back end on a real GL context: every fragment program against the
// CPU kernel of the same operation (or, where the CPU has none, against the
// maths it stands for) on a small float image, the painter's texture rules
// and the node program's recycling of intermediate textures.
#include "glfixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "kscene/fuse/cpubuilder.h"
#include "kscene/fuse/fusegraph.h"
#include "kscene/fuse/fusepixel.h"
#include "kscene/fuse/gl2painter.h"
#include "kscene/fuse/glnodes.h"
#include "libs/opengl_utility/core/texture.h"
#include "support/testsupport.h"
#include "vyrrender/images/vyrimageio.h"

using namespace vyr::fuse;
using namespace vyr::fusegl;

namespace {

constexpr int kW = 8, kH = 8;

// Top row first; values in (0, 2], alpha in (0, 1].
std::vector<float> testImage()
{
    std::vector<float> v(size_t(kW) * kH * 4);
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        v[4 * i + 0] = 0.02f + float(std::fmod(double(i) * 0.37, 1.9));
        v[4 * i + 1] = 0.03f + float(std::fmod(double(i) * 0.53 + 0.4, 1.7));
        v[4 * i + 2] = 0.01f + float(std::fmod(double(i) * 0.29 + 0.8, 1.3));
        v[4 * i + 3] = 0.1f + float(std::fmod(double(i) * 0.23, 0.9));
    }
    return v;
}

std::vector<float> flipped(const std::vector<float> &topFirst, int w, int h, int channels)
{
    std::vector<float> out(topFirst.size());
    const size_t row = size_t(w) * channels;
    for (int y = 0; y < h; ++y)
        std::copy(topFirst.begin() + long(y * row), topFirst.begin() + long((y + 1) * row),
                  out.begin() + long((h - 1 - y) * row));
    return out;
}

class FuseGl : public gltest::GlContext {
protected:
    void SetUp() override
    {
        gltest::GlContext::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(painter().hasPrograms());
        ASSERT_TRUE(painter().hasFramebuffer());
        painter().setImageSize(kW, kH);
        m_input = testImage();
    }

    void upload(const std::vector<float> &topFirst)
    {
        const std::vector<float> rows = flipped(topFirst, kW, kH, 4);
        const TextureInfo info = painter().uploadImage(":image", kW, kH, 1, rows.data());
        ASSERT_NE(info.id, 0);
    }

    // The graph's ":image" output on the GPU, top row first.
    RgbaImagePtr runGpu(const Graph &graph)
    {
        upload(m_input);
        NodeBuilder builder(&painter());
        std::unique_ptr<NodeList> program = builder.buildList(graph);
        if (!program || !program->run())
            return nullptr;
        return program->readOutput(":image");
    }

    // The same graph on the CPU, into a copy of the input.
    std::vector<float> runCpu(const Graph &graph)
    {
        std::vector<float> data = m_input;
        CpuProgramState state;
        state.setScene(m_scene);
        state.setChannelCount(4);
        state.setImageSize(kW, kH);
        EXPECT_TRUE(state.addLayer(":image", {0, 4}));
        CpuBuilder builder(&state);
        std::unique_ptr<CpuProgram> program = builder.buildCpu(graph);
        EXPECT_TRUE(program);
        if (program) {
            EXPECT_TRUE(program->execute(ImageBlock{0, 0, kW, kH, data.data()}));
        }
        return data;
    }

    ImageSource *source(Graph &graph)
    {
        ImageSource *s = graph.addImageSource(":image");
        s->isBlockLayer = true;
        return s;
    }

    std::vector<float> m_input;
};

using Adjust = std::function<float(float cpu, int channel, const float *in)>;
struct Case {
    const char *name;
    std::function<Op *(Graph &, Op *)> make;
    float tolerance;
    // The documented difference of the GPU program, applied to the CPU value.
    Adjust adjust;
    // Pixels this far from the border are compared (blur taps outside the image).
    int margin = 0;
};

// Three knots with a rising slope past the last.
Curves *addTestCurves(Graph &graph, Op *input)
{
    Curves *curves = graph.addCurves(input);
    curves->count = 3;
    const float x[] = {0.1f, 0.6f, 1.2f};
    const float y[] = {0.05f, 0.2f, 0.4f, 0.5f, 0.7f, 0.9f, 1.0f};
    std::copy(x, x + 3, curves->x);
    std::copy(y, y + 7, curves->y);
    curves->outSlope = 0.5f;
    return curves;
}

} // namespace

// Pixel-wise steps, each read only by the next, run as one pass and give
// what the CPU kernels give; a step read twice keeps its own pass.
TEST_F(FuseGl, PixelStepsInARowRunAsOnePass)
{
    Graph graph;
    auto *matrix = new ColorTransform(source(graph));
    graph.add(matrix);
    const double m[3][3] = {{0.9, 0.1, 0.05}, {0.2, 0.7, 0.1}, {0.0, 0.2, 1.1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix->matrix[r][c] = m[r][c];
    LiftGammaGain *exposure = graph.addLiftGammaGain(matrix);
    exposure->gain = 1.3f;
    exposure->gamma = 0.8f;
    Curves *curves = addTestCurves(graph, exposure);
    RationalCubic *tone = graph.addRationalCubic(curves);
    tone->setCoefficients(0.6f, 1.2f, 0.9f);
    tone->strength = 0.8f;
    Op *vibrance = graph.addVibrance(tone, 0.7f, -0.2f);
    graph.setOutput(":image", vibrance);

    const std::vector<float> cpu = runCpu(graph);
    upload(m_input);
    NodeBuilder builder(&painter());
    std::unique_ptr<NodeList> program = builder.buildList(graph);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->nodeCount(), 2u); // the image and one pass
    ASSERT_TRUE(program->run());
    RgbaImagePtr gpu = program->readOutput(":image");
    ASSERT_TRUE(gpu);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const float want = cpu[(size_t(y) * kW + x) * 4 + c];
                ASSERT_NEAR(gpu->at(x, y)[c], want, 2e-4f * std::max(1.0f, std::fabs(want)))
                    << x << "," << y << " " << c;
            }

    // The exposure also an output: the steps after it get a pass of their own.
    graph.setOutput(":exposure", exposure);
    program = builder.buildList(graph);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->nodeCount(), 3u); // the image, matrix and exposure, the rest
    ASSERT_TRUE(program->run());
    RgbaImagePtr again = program->readOutput(":image");
    ASSERT_TRUE(again);
    EXPECT_EQ(std::memcmp(again->data(), gpu->data(), gpu->pixelCount() * sizeof(gpu->data()[0])), 0);
}

TEST(FuseGlSource, OnlyShadersThatReadTheirOwnPixelChain)
{
    const QByteArray scale = "uniform sampler2D texA;\nuniform float k;\nfloat f(float v) { return v * k; }\n"
                             "void main()\n{\n    vec4 c = texture2D(texA, gl_TexCoord[0].st);\n"
                             "    gl_FragColor = toTarget(vec4(f(c.r), c.gba));\n}\n";
    const QByteArray source = chainedShaderSource({scale, scale});
    EXPECT_TRUE(source.contains("uniform float s0_k;"));
    EXPECT_TRUE(source.contains("float s1_f(float v) { return v * s1_k; }"));
    EXPECT_TRUE(source.contains("c = s1_main(c);"));
    EXPECT_EQ(source.count("uniform sampler2D texA;"), 1);

    const QByteArray neighbour = "uniform sampler2D texA;\nvoid main()\n{\n"
                                 "    vec4 c = texture2D(texA, gl_TexCoord[0].st + vec2(0.01));\n"
                                 "    gl_FragColor = toTarget(c);\n}\n";
    const QByteArray twoImages = "uniform sampler2D texA;\nuniform sampler2D texB;\nvoid main()\n{\n"
                                 "    vec4 c = texture2D(texA, gl_TexCoord[0].st);\n"
                                 "    gl_FragColor = toTarget(c + texture2D(texB, gl_TexCoord[0].st));\n}\n";
    EXPECT_TRUE(chainedShaderSource({scale, neighbour}).isEmpty());
    EXPECT_TRUE(chainedShaderSource({twoImages, scale}).isEmpty());
    EXPECT_TRUE(chainedShaderSource({scale}).isEmpty());
}

// The on-screen view's half-float passes: within a display step of the
// float ones, and a value past the half range ends white, not infinite.
TEST_F(FuseGl, HalfFloatTargetsKeepTheDisplayedValues)
{
    Graph graph;
    LiftGammaGain *exposure = graph.addLiftGammaGain(source(graph));
    exposure->setExposureContrast(2.0f, 1.0f, 0.18f);
    RationalCubic *tone = graph.addRationalCubic(exposure);
    tone->strength = 1.0f;
    tone->setCoefficients(0.5f, 0.3f, 0.2f);
    graph.setOutput(":image", tone);
    m_input[0] = 1.0e6f;
    m_input[1] = 7.0e4f;
    RgbaImagePtr full = runGpu(graph);
    painter().setHalfFloatTargets(true);
    RgbaImagePtr half = runGpu(graph);
    painter().setHalfFloatTargets(false);
    ASSERT_TRUE(full && half);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const float h = half->at(x, y)[c];
                ASSERT_TRUE(std::isfinite(h)) << x << "," << y << " " << c;
                ASSERT_NEAR(h, full->at(x, y)[c], std::max(1.0f, std::fabs(full->at(x, y)[c])) / 1024.0f)
                    << x << "," << y << " " << c;
            }
}

// Under half-float targets the display step, whose values go to the 8-bit
// screen, draws into a target of bytes: each value the float program's
// within one of 256 steps (as GL converts it for the screen). Full-float
// painters keep floats.
TEST_F(FuseGl, HalfFloatTargetsDrawTheDisplayStepIntoBytes)
{
    Graph graph;
    LiftGammaGain *exposure = graph.addLiftGammaGain(source(graph));
    exposure->setExposureContrast(0.5f, 1.0f, 0.18f);
    Vignette *vignette = graph.addVignette(exposure);
    graph.setOutput(":image", graph.addDisplay(Display::Clamp, vignette));
    struct Run {
        RgbaImagePtr image;
        int bytesPerComponent = 0;
    };
    auto run = [&](bool half) {
        painter().setHalfFloatTargets(half);
        upload(m_input);
        NodeBuilder builder(&painter());
        std::unique_ptr<NodeList> program = builder.buildList(graph);
        Run r;
        if (program && program->run()) {
            r.image = program->readOutput(":image");
            if (const opengl::Texture *t = painter().textureById(program->textureOf(":image")))
                r.bytesPerComponent = t->bytesPerComponent();
        }
        return r;
    };
    const Run full = run(false), half = run(true);
    painter().setHalfFloatTargets(false);
    ASSERT_TRUE(full.image && half.image);
    EXPECT_EQ(full.bytesPerComponent, 4);
    EXPECT_EQ(half.bytesPerComponent, 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const float b = half.image->at(x, y)[c] * 255.0f, f = full.image->at(x, y)[c] * 255.0f;
                ASSERT_NEAR(b, std::round(b), 1e-3f) << x << "," << y << " " << c;
                ASSERT_LT(std::fabs(b - f), 1.0f) << x << "," << y << " " << c;
            }
}

TEST_F(FuseGl, UploadsBottomRowFirstRegionsYDownReadBacksTopRowFirst)
{
    Graph graph;
    LiftGammaGain *op = graph.addLiftGammaGain(source(graph));
    graph.setOutput(":image", op);
    RgbaImagePtr out = runGpu(graph);
    ASSERT_TRUE(out);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(out->at(x, y)[c], m_input[(size_t(y) * kW + x) * 4 + c], 1e-4)
                    << x << "," << y << " " << c;

    // The top two rows and the left half: y counts from the top.
    painter().setRegion(0, 0, 4, 2);
    out = runGpu(graph);
    ASSERT_TRUE(out);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = y < 2 && x < 4;
            EXPECT_EQ(out->at(x, y)[3] != 0.0f, inside) << x << "," << y;
            if (inside) {
                EXPECT_NEAR(out->at(x, y)[0], m_input[(size_t(y) * kW + x) * 4], 1e-4);
            }
        }
    // Empty both ways is the whole image; outside the image is clipped.
    painter().setRegion(0, 0, 0, 0);
    out = runGpu(graph);
    EXPECT_NE(out->at(kW - 1, kH - 1)[3], 0.0f);
    painter().setRegion(-5, 6, 100, 100);
    out = runGpu(graph);
    EXPECT_EQ(out->at(0, 5)[3], 0.0f);
    EXPECT_NEAR(out->at(kW - 1, kH - 1)[0], m_input[(size_t(kH - 1) * kW + kW - 1) * 4], 1e-4);
}

TEST_F(FuseGl, EachProgramAgreesWithTheCpuKernel)
{
    const Adjust same = [](float v, int, const float *) { return v; };
    const std::vector<Case> cases = {
        {"LiftGammaGain",
         [](Graph &g, Op *s) {
             LiftGammaGain *o = g.addLiftGammaGain(s);
             o->lift = -0.3f;
             o->gain = 1.4f;
             o->gamma = 0.6f;
             return o;
         },
         2e-4f,
         // The GPU clamps the colour at 0; the CPU keeps negative results.
         [](float v, int c, const float *) { return c < 3 ? std::max(v, 0.0f) : v; }},
        {"RationalCubic",
         [](Graph &g, Op *s) {
             RationalCubic *o = g.addRationalCubic(s);
             o->setCoefficients(0.6f, 1.2f, 0.9f);
             o->strength = 0.8f;
             return o;
         },
         1e-5f, same},
        {"Curves",
         [](Graph &g, Op *s) {
             return addTestCurves(g, s);
         },
         1e-5f, same},
        // All knots, two of them at one place: the segment between them has
        // no width, and what it would give must not reach any pixel.
        {"CurvesOfEveryKnot",
         [](Graph &g, Op *s) {
             Curves *o = g.addCurves(s);
             o->count = 8;
             const float x[] = {0.05f, 0.3f, 0.5f, 0.5f, 0.8f, 1.1f, 1.4f, 1.75f};
             for (int i = 0; i < 8; ++i)
                 o->x[i] = x[i];
             for (int i = 0; i < 22; ++i)
                 o->y[i] = 0.02f + 0.045f * float(i) + (i % 3 == 1 ? 0.03f : 0.0f);
             o->outSlope = 0.25f;
             return o;
         },
         1e-5f, same},
        {"Vibrance",
         [](Graph &g, Op *s) { return g.addVibrance(s, 0.7f, -0.2f); }, 1e-5f, same},
        {"Devibrance",
         [](Graph &g, Op *s) { return g.addVibrance(s, -0.6f, 0.3f); }, 1e-5f, same},
        {"Vignette",
         [](Graph &g, Op *s) {
             Vignette *o = g.addVignette(s);
             o->width = 1.6f;
             o->intensity = 1.3f;
             o->color[0] = 0.2f;
             o->color[1] = 0.1f;
             o->color[2] = 0.6f;
             return o;
         },
         1e-5f, same},
        {"ColorTransform",
         [](Graph &g, Op *s) {
             auto *o = new ColorTransform(s);
             g.add(o);
             const double m[3][3] = {{0.9, 0.1, 0.05}, {0.2, 0.7, 0.1}, {-0.1, 0.2, 1.1}};
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 3; ++c)
                     o->matrix[r][c] = m[r][c];
             return o;
         },
         1e-5f, same},
        {"AlphaOverColor",
         [](Graph &g, Op *s) {
             const float bottom[4] = {0.3f, 0.6f, 0.9f, 0.8f};
             auto *o = new AlphaOverColor(s, bottom);
             o->setOpacity(0.7f);
             g.add(o);
             return o;
         },
         1e-5f,
         // The GPU clamps the top pixel to [0, 1] before blending: with the
         // alpha in [0, 1] here, only the colour differs.
         [](float v, int c, const float *in) {
             if (c == 3)
                 return v;
             const float a = std::min(std::max(in[3] * 0.7f, 0.0f), 1.0f);
             const float bottom[3] = {0.3f, 0.6f, 0.9f};
             return bottom[c] + (std::min(in[c], 1.0f) - bottom[c]) * a;
         }},
        {"AlphaOver",
         [](Graph &g, Op *s) {
             LiftGammaGain *bottom = g.addLiftGammaGain(s);
             bottom->gain = 0.5f;
             AlphaOver *o = g.addAlphaOver(s, bottom);
             o->opacity = 0.6f;
             return o;
         },
         1e-4f, same},
        {"BloomWithThreshold",
         [](Graph &g, Op *s) {
             Bloom *o = g.addBloom(s);
             o->radius = 3.0f;
             o->strength = 0.6f;
             o->L0 = 0.4f;
             o->L1 = 1.1f;
             return o;
         },
         2e-4f, same, 2},
        {"BloomWithoutThreshold",
         [](Graph &g, Op *s) {
             Bloom *o = g.addBloom(s);
             o->radius = 3.0f;
             o->strength = 0.4f;
             o->L0 = 0.5f;
             o->L1 = 0.4f;
             return o;
         },
         2e-4f, same, 2},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Graph graph;
        Op *op = test.make(graph, source(graph));
        graph.setOutput(":image", op);
        const std::vector<float> cpu = runCpu(graph);
        RgbaImagePtr gpu = runGpu(graph);
        ASSERT_TRUE(gpu);
        for (int y = test.margin; y < kH - test.margin; ++y)
            for (int x = test.margin; x < kW - test.margin; ++x) {
                const size_t i = (size_t(y) * kW + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    const float want = test.adjust(cpu[i + c], c, &m_input[i]);
                    ASSERT_NEAR(gpu->at(x, y)[c], want, test.tolerance * std::max(1.0f, std::fabs(want)))
                        << "pixel " << x << "," << y << " channel " << c;
                }
            }
    }
}

TEST_F(FuseGl, BlurBordersDivideByTheFullWeightOnTheGpu)
{
    // The CPU leaves taps outside the image out and renormalises; the GPU
    // clamps them to the edge pixel and divides by 1 + 2 sum(w).
    std::fill(m_input.begin(), m_input.end(), 0.0f);
    for (int y = 0; y < kH; ++y)
        m_input[(size_t(y) * kW + 0) * 4] = 1.0f;
    Graph graph;
    Bloom *o = graph.addBloom(source(graph));
    o->radius = 3.0f;
    o->strength = 1.0f;
    o->L0 = 0.5f;
    o->L1 = 0.4f;
    graph.setOutput(":image", o);
    const std::vector<float> cpu = runCpu(graph);
    RgbaImagePtr gpu = runGpu(graph);
    ASSERT_TRUE(gpu);
    auto blurAt = [](int x, float falloff) {
        // Column 0 holds 1: with edge clamping, the taps left of it read it too.
        const float w1 = vyr::fuse::pixel::blurWeight(1, falloff, 3.0f);
        const float w2 = vyr::fuse::pixel::blurWeight(2, falloff, 3.0f);
        const float norm = 1.0f + 2.0f * (w1 + w2);
        const float taps[3] = {1.0f + w1 + w2, w1 + w2, w2};
        return x < 3 ? taps[x] / norm : 0.0f;
    };
    for (int x = 0; x < 3; ++x) {
        const float want = 0.75f * blurAt(x, 4.0f) + 0.25f * blurAt(x, 16.0f);
        EXPECT_NEAR(gpu->at(x, 4)[0], want, 1e-4) << x;
    }
    // The CPU's renormalised border keeps less of the bright edge column
    // than the GPU's repeated edge pixel.
    EXPECT_GT(gpu->at(0, 4)[0], cpu[(size_t(4) * kW) * 4] + 1e-3f);
}

TEST_F(FuseGl, ProgramsWithoutACpuKernelFollowTheirMaths)
{
    // Display: bad pixels green, then the alpha as grey; clamping colours.
    m_input[0] = std::nanf("");
    m_input[4] = 2.0f;
    m_input[8 + 0] = -0.5f;
    m_input[8 + 1] = 0.5f;
    m_input[8 + 2] = 0.5f;
    m_input[8 + 3] = 0.5f;
    struct DisplayCase {
        int flags;
        float px0[4];
        float px2[4];
    };
    const DisplayCase cases[] = {
        {Display::ShowAlpha | Display::ShowBadPixels, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {Display::ShowBadPixels, {0, 1, 0, 1}, {-0.5f, 0.5f, 0.5f, 0.5f}},
        {Display::ShowClamping | Display::ShowBadPixels, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {Display::Clamp, {NAN, NAN, NAN, NAN}, {0, 0.5f, 0.5f, 0.5f}},
    };
    for (const DisplayCase &d : cases) {
        SCOPED_TRACE(d.flags);
        Graph graph;
        graph.setOutput(":image", graph.addDisplay(d.flags, source(graph)));
        RgbaImagePtr out = runGpu(graph);
        ASSERT_TRUE(out);
        for (int c = 0; c < 4; ++c) {
            if (!std::isnan(d.px0[c])) {
                EXPECT_EQ(out->at(0, 0)[c], d.px0[c]) << c;
            }
            EXPECT_NEAR(out->at(2, 0)[c], d.px2[c], 1e-6) << c;
        }
    }
    // Showing clamping marks a value above 1 red.
    {
        Graph graph;
        graph.setOutput(":image", graph.addDisplay(Display::ShowClamping, source(graph)));
        RgbaImagePtr out = runGpu(graph);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->at(1, 0)[0], 1.0f);
        EXPECT_EQ(out->at(1, 0)[1], 0.0f);
    }
    m_input = testImage();
    // Film grain: u from the blue noise, n = invNormalCdf(u) (sqrt(L) shot +
    // thermal), the same n on all three channels, clamped at 0.
    {
        Graph graph;
        auto *grain = new FilmGrain(source(graph));
        grain->shot = 0.2f;
        grain->thermal = 0.05f;
        grain->seed = 3;
        graph.add(grain);
        graph.setOutput(":image", grain);
        RgbaImagePtr out = runGpu(graph);
        ASSERT_TRUE(out);
        int moved = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float *in = &m_input[(size_t(y) * kW + x) * 4];
                const float d0 = out->at(x, y)[0] - in[0], d1 = out->at(x, y)[1] - in[1];
                if (out->at(x, y)[0] > 0 && out->at(x, y)[1] > 0) {
                    EXPECT_NEAR(d0, d1, 1e-5);
                }
                EXPECT_EQ(out->at(x, y)[3], in[3]);
                moved += std::fabs(d0) > 1e-4f;
            }
        EXPECT_GT(moved, kW * kH / 2);
    }
    // Look-up with strength 0 is the input; a table image of side 2 maps
    // through its cells.
    {
        testsupport::TempDir dir;
        const std::string file = dir.path() + "/lut.exr";
        vyrImage_data lut;
        lut.width = 4;
        lut.height = 2;
        lut.channels = 3;
        // Cell (i, j, k) at column k N + i, row N - 1 - j: an inverting table.
        lut.pixels.resize(4 * 2 * 3);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) {
                const int i = col % 2, k = col / 2, j = 1 - row;
                float *p = &lut.pixels[(size_t(row) * 4 + col) * 3];
                p[0] = 1.0f - float(i);
                p[1] = 1.0f - float(j);
                p[2] = 1.0f - float(k);
            }
        ASSERT_TRUE(vyr_image_save(file, "exr", lut));
        for (float strength : {0.0f, 1.0f}) {
            Graph graph;
            LookUp *o = graph.addLookUp(source(graph));
            o->setFile(file.c_str());
            o->setStrength(strength);
            graph.setOutput(":image", o);
            RgbaImagePtr out = runGpu(graph);
            ASSERT_TRUE(out);
            for (int c = 0; c < 4; ++c) {
                const float in = m_input[c];
                const float want = strength == 0.0f || c == 3 ? in : 1.0f - std::min(in, 1.0f);
                EXPECT_NEAR(out->at(0, 0)[c], want, 1e-3) << strength << " " << c;
            }
        }
        EXPECT_TRUE(painter().hasLookupTable(file));
    }
}

TEST_F(FuseGl, HistogramSamplesAGridAndBinsOutsideValuesAtTheEnds)
{
    for (float &v : m_input)
        v = 0.5f;
    // 2 x 2 blocks, so that the grid's sample lands in them whichever
    // pixel of a block it picks.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                m_input[(size_t(y) * kW + x) * 4 + c] = x < 2 ? -1.0f : 9.0f;
    upload(m_input);
    vyr::Histogram h;
    vyr_value_bins_init(h, 0.0, 1.0, 4);
    const int id = painter().textureInfo(":image").id;
    painter().begin();
    ASSERT_TRUE(painter().computeHistogram(id, false, h));
    painter().end();
    // An 8 x 8 image and 4 bins: a 4 x 4 grid.
    EXPECT_EQ(h.total, 16);
    EXPECT_EQ(h.counts[0], 1);
    EXPECT_EQ(h.counts[2], 14);
    EXPECT_EQ(h.counts[3], 1);
}

TEST_F(FuseGl, NodeProgramRecyclesTexturesAndKeepsNamedResults)
{
    // Vignettes read where their pixel is, so each keeps a pass of its own.
    Graph graph;
    ImageSource *src = source(graph);
    Vignette *a = graph.addVignette(src);
    Vignette *b = graph.addVignette(a);
    Vignette *c = graph.addVignette(b);
    graph.setOutput(":display", c);
    upload(m_input);
    NodeBuilder builder(&painter());
    std::unique_ptr<NodeList> program = builder.buildList(graph);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->nodeCount(), 4u);
    EXPECT_TRUE(program->isWellOrdered());
    ASSERT_TRUE(program->run());
    // Three passes need only two targets, and only the named result is held.
    EXPECT_EQ(painter().scratchCount(), 2);
    EXPECT_EQ(painter().scratchInUse(), 1);
    const int first = program->textureOf(":display");
    EXPECT_NE(first, 0);
    EXPECT_NE(painter().textureInfo(":image").id, 0) << "the source texture is not a scratch texture";
    ASSERT_TRUE(program->run());
    EXPECT_EQ(painter().scratchInUse(), 1) << "the first run's result went back to the pool";
    EXPECT_EQ(painter().scratchCount(), 2);

    // A failed pass gives every target back.
    painter().dropImage(":image");
    EXPECT_FALSE(program->run());
    EXPECT_EQ(painter().scratchInUse(), 0);
    program.reset();

    // Display flags 0 stands for its input; a named histogram node keeps
    // its last histogram while disabled.
    Graph g2;
    ImageSource *s2 = source(g2);
    LiftGammaGain *l = g2.addLiftGammaGain(s2);
    Histogram *h = g2.addHistogram(l);
    h->setBins(8);
    g2.setOutput(":histogram", h);
    g2.setOutput(":display", g2.addDisplay(0, l));
    upload(m_input);
    program = builder.buildList(g2);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->nodeCount(), 3u);
    ASSERT_TRUE(program->run());
    EXPECT_NE(program->textureOf(":display"), 0);
    auto hist = program->histogramOf(":histogram");
    ASSERT_TRUE(hist);
    EXPECT_TRUE(program->setEnabled(":histogram", false));
    ASSERT_TRUE(program->run());
    EXPECT_EQ(program->histogramOf(":histogram"), hist);
}

TEST_F(FuseGl, PainterTexturesLookupTablesAndSizes)
{
    painter().setImageSize(kW, kH);
    upload(m_input);
    EXPECT_TRUE(painter().hasNamedTexture(":image"));
    painter().setImageSize(kW, kH);
    EXPECT_TRUE(painter().hasNamedTexture(":image")) << "the same size keeps the textures";
    EXPECT_EQ(painter().uploadImage(":image", 4, 4, 1, nullptr).id, 0);
    const std::vector<float> table(2 * 2 * 2 * 3, 0.5f);
    EXPECT_NE(painter().uploadLookupTable(":cmslut", 2, table.data()).id, 0);
    EXPECT_EQ(painter().textureInfo(":cmslut").id, 0) << "tables are not 2-D textures";
    EXPECT_EQ(painter().lookupTableInfo(":cmslut").depth, 2);
    {
        testsupport::MessageCapture log;
        EXPECT_EQ(painter().uploadLookupTable("x", 0, table.data()).id, 0);
        EXPECT_EQ(painter().uploadLookupTable("x", 2, nullptr).id, 0);
        EXPECT_TRUE(log.contains("Invalid lookup table"));
    }
    painter().setImageSize(kW * 2, kH);
    EXPECT_FALSE(painter().hasNamedTexture(":image"));
    EXPECT_FALSE(painter().hasLookupTable(":cmslut"));
    EXPECT_TRUE(painter().hasNamedTexture(":bluenoise"));
    EXPECT_EQ(painter().textureInfo(":bluenoise").width, 128);

    // Table images: N high and N x N wide, 3 channels; a bad one keeps no
    // record and is tried again.
    testsupport::TempDir dir;
    auto save = [&](const char *name, int w, int h) {
        vyrImage_data image;
        image.width = w;
        image.height = h;
        image.channels = 3;
        image.pixels.assign(size_t(w) * h * 3, 0.25f);
        const std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(vyr_image_save(path, "exr", image));
        return path;
    };
    const std::string good = save("good.exr", 1024, 32), bad = save("bad.exr", 1024, 31);
    EXPECT_EQ(painter().lookupTableInfo(good.c_str()).depth, 32);
    {
        testsupport::MessageCapture log;
        EXPECT_EQ(painter().lookupTableInfo(bad.c_str()).id, 0);
        EXPECT_TRUE(log.contains("Invalid lookup table image"));
    }
    EXPECT_FALSE(painter().hasLookupTable(bad));
    EXPECT_EQ(painter().lookupTableInfo(nullptr).id, 0);
    EXPECT_EQ(painter().readTexture(12345), nullptr);
    EXPECT_EQ(painter().draw(), 0) << "no program bound";
    EXPECT_FALSE(painter().releaseTexture(painter().textureInfo(":bluenoise").id));
}

TEST(FuseGlUniform, PrintsAndCounts)
{
    std::ostringstream s;
    s << Uniform::makeFloat2("size", 1.5f, 2.0f) << " " << Uniform::makeBool("on", true) << " "
      << Uniform() << " " << Uniform::makeTexture("lut", TextureInfo{7, 4, 4, 4});
    EXPECT_EQ(s.str(), "Uniform(size, Float2 = 1.5, 2) Uniform(on, Bool = True) Uniform(Invalid) "
                       "Uniform(lut, Texture3D. id = 7)");
    const float v[3] = {1, 2, 3};
    Uniform a = Uniform::makeFloatArray("x", v, 3);
    EXPECT_EQ(a.count(), 3);
    Uniform b = std::move(a);
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b.array[2], 3.0f);
    EXPECT_EQ(Uniform::makeFloatArray("x", v, 0).count(), 0);
    EXPECT_EQ(Uniform::makeTexture("t", TextureInfo{1, 2, 2, 1}).type, UniformType::Texture2D);
}

TEST_F(FuseGl, ChromaticAgreesWithTheCpuKernel)
{
    // On an 8 x 8 image the displacement stays well inside one texel: the
    // GPU's nearest lookup reads each pixel back, the CPU's bilinear one
    // moves by a sliver of its neighbours (under 0.025 pixels here, and
    // neighbours differ by less than 2), never half a pixel.
    Graph graph;
    Chromatic *o = graph.addChromatic(source(graph));
    o->red = 1.0f;
    o->green = 0.5f;
    o->blue = -1.0f;
    graph.setOutput(":image", o);
    RgbaImagePtr gpu = runGpu(graph);
    ASSERT_TRUE(gpu);
    const std::vector<float> cpu = runCpu(graph);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t k = (size_t(y) * kW + x) * 4 + c;
                ASSERT_NEAR(gpu->at(x, y)[c], m_input[k], 1e-5) << x << "," << y;
                ASSERT_NEAR(cpu[k], m_input[k], 0.05) << x << "," << y;
            }
}

// The CPU state, program and builder: layers, regions, spans against
// whole images, and the refusals.
#include "cpufixture.h"

#include "vyrrender/images/vyrimageio.h"

using namespace vyr::fuse;
using namespace cputest;

namespace {

// Runs small images through the CPU back end and compares the result with hand-written pixel
// maths. A test calls make for the image and its state, registers layers and perhaps a region,
// wires operations into a Graph, then builds a program and executes it on an ImageBlock. Execution
// writes into m_data in place, while m_original keeps the input that expectPixels hands to the
// expected-value function, so a test that executes more than once has to keep the two in step. The
// refusal tests capture messages and check them along with the null program or false result.
class CpuProgramTest : public Pixels {};

// The source that reads the block layer of that name.
ImageSource *blockSource(Graph &g, const char *layer)
{
    ImageSource *s = g.addImageSource(layer);
    // With this flag the name means a layer of the block; without it, as in the file tests below,
    // the name is a path to load.
    s->isBlockLayer = true;
    return s;
}

// source -> lift-gamma-gain (gain 2) under the layer's name.
Op *doubling(Graph &g, const char *layer)
{
    ImageSource *s = blockSource(g, layer);
    LiftGammaGain *l = g.addLiftGammaGain(s);
    l->gain = 2.0f;
    // The layer is both read and written, so the program changes the pixels in place.
    g.setOutput(layer, l);
    return l;
}

Rgba doubled(const Rgba &p, double, double)
{
    // Negative input is cut to 0 before the gain, and alpha is cut but not doubled: (-0.2, 0.4,
    // 1.5, 0.7) becomes (0, 0.8, 3, 0.7).
    return Rgba{{2 * std::max(p.c[0], 0.0), 2 * std::max(p.c[1], 0.0), 2 * std::max(p.c[2], 0.0), std::max(p.c[3], 0.0)}};
}

} // namespace

TEST_F(CpuProgramTest, LayersMustFitThePixelAndHoldThreeChannels)
{
    make(4, 4, 7);
    // Offset plus channels may reach the pixel's float count but not pass it: 4 + 3 = 7 fits, 5 +
    // 3 = 8 does not.
    EXPECT_TRUE(m_state->addLayer("a", {4, 3}));
    EXPECT_FALSE(m_state->addLayer("b", {5, 3}));
    // One channel would fit at offset 6, so this refusal is about the channel count alone.
    EXPECT_FALSE(m_state->addLayer("c", {6, 1}));
    EXPECT_FALSE(m_state->addLayer("d", {-1, 3}));
    EXPECT_FALSE(m_state->addLayer("e", {7, 3}));
    // A refused layer leaves no entry behind; offset -1 is the answer for a name that is not
    // found.
    EXPECT_EQ(m_state->findLayer("c").offset, -1);
    EXPECT_EQ(m_state->findLayer("a").channels, 3);
}

TEST_F(CpuProgramTest, RegionsClipAndAnEmptyOneMeansAll)
{
    make(10, 8);
    int x0, y0, x1, y1;
    m_state->setRegion(-3, 2, 20, 5);
    m_state->region(x0, y0, x1, y1);
    EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{0, 2, 10, 5}));
    m_state->setRegion(4, 4, 4, 4);
    m_state->region(x0, y0, x1, y1);
    EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{0, 0, 10, 8}));
}

TEST_F(CpuProgramTest, SpansWriteOnlyTheRegionOfTheBlock)
{
    make(70, 5);  // rows longer than one span
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    // The end coordinates are exclusive: columns 3 to 65 and rows 1 to 3 are styled, and the rest
    // must keep its input.
    m_state->setRegion(3, 1, 66, 4);
    Graph g;
    doubling(g, ":image");
    auto program = build(g);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->spanCapable());
    ASSERT_TRUE(program->execute(whole()));
    expectPixels([&](const Rgba &p, double u, double v) {
        const int x = int(u * 70), y = int(v * 5);
        return x >= 3 && x < 66 && y >= 1 && y < 4 ? doubled(p, u, v) : p;
    });
}

TEST_F(CpuProgramTest, BlocksAreStyledWhereTheyLie)
{
    make(8, 6);
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    Graph g;
    doubling(g, ":image");
    auto program = build(g);
    ASSERT_TRUE(program);
    // The lower half of the image as a block of its own.
    ImageBlock lower{0, 3, 8, 3, m_data.data() + 3 * 8 * 4};
    // The data pointer addresses the block's own first pixel, 3 rows * 8 pixels * 4 floats = 96
    // floats into the image, while y = 3 still places the block in the whole image.
    ASSERT_TRUE(program->execute(lower));
    expectPixels([](const Rgba &p, double u, double v) { return v > 0.5 ? doubled(p, u, v) : p; });
    // A block the region misses is left alone.
    m_state->setRegion(0, 0, 8, 2);
    auto clipped = CpuBuilder(m_state.get()).buildCpu(g);
    // The lower half is already doubled by now, so the current pixels become the new baseline;
    // against the old one an untouched block would look changed.
    m_original = m_data;
    ASSERT_TRUE(clipped->execute(lower));
    expectPixels([](const Rgba &p, double, double) { return p; });
}

TEST_F(CpuProgramTest, ThreeChannelLayersReadAlphaOneAndWriteRgbOnly)
{
    make(6, 3, 7);
    ASSERT_TRUE(m_state->addLayer("layer", {4, 3}));
    Graph g;
    ImageSource *s = blockSource(g, "layer");
    const float bottom[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    auto *over = new AlphaOverColor(s, bottom);
    over->setOpacity(0.5f);
    g.add(over);
    g.setOutput("layer", over);
    for (bool whole : {false, true}) {
        // The previous pass blended into m_data, and a second blend on top of it would not match
        // the expected values.
        m_data = m_original;
        if (whole)
            g.addBloom(g.addImageSource("unused"));  // not reachable: still spans
        auto program = build(g);
        ASSERT_TRUE(program);
        ASSERT_TRUE(program->execute(this->whole()));
        // alpha 1 * 0.5 over the colour; the seventh float is untouched.
        expectPixels([](const Rgba &p, double, double) {
            // The missing alpha reads as 1, so opacity 0.5 gives an even mix: red 0.75 over 0.25
            // becomes 0.25 + 0.5 * 0.5 = 0.5. The last 0 is a filler, since three channels are
            // compared.
            return Rgba{{0.25 + (p.c[0] - 0.25) * 0.5, 0.5 + (p.c[1] - 0.5) * 0.5, 0.75 + (p.c[2] - 0.75) * 0.5, 0}};
        }, 4, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(result(x, y, 3), original(x, y).c[3]);
    }
}

TEST_F(CpuProgramTest, WholeImageProgramsNeedTheWholeImage)
{
    make(8, 6);
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    Graph g;
    ImageSource *s = blockSource(g, ":image");
    Bloom *b = g.addBloom(s);
    b->radius = 2.0f;
    // This step works pixel by pixel, yet the bloom before it is enough to make the whole program
    // unfit for spans.
    LiftGammaGain *l = g.addLiftGammaGain(b);
    g.setOutput(":image", l);
    auto program = build(g);
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->spanCapable());
    testsupport::MessageCapture messages;
    ImageBlock part{0, 0, 8, 3, m_data.data()};
    EXPECT_FALSE(program->execute(part));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "need the whole image"), 1);
    // The refusal comes before any pixel is written, so a caller's image survives a failed
    // execute.
    EXPECT_EQ(m_data, m_original);
    EXPECT_TRUE(program->execute(whole()));
    EXPECT_NE(m_data, m_original);
}

TEST_F(CpuProgramTest, OperationsWithoutCpuKernelGiveNoProgram)
{
    make(4, 4);
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    for (int kind = 0; kind < 2; ++kind) {
        Graph g;
        ImageSource *s = blockSource(g, ":image");
        // The cast gives both branches one type; pointers to two different derived classes have no
        // common type in a conditional expression.
        Op *op = kind == 0 ? static_cast<Op *>(g.addDisplay(1, s)) : g.addHistogram(s);
        g.setOutput(":image", op);
        testsupport::MessageCapture messages;
        EXPECT_FALSE(build(g));
        const auto all = messages.messages();
        // Stops here on a wrong count, because the checks below index both entries. The order
        // counts too: first the warning about the operator, then the critical message about the
        // failed build.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].level, VYR_MSG_WARNING);
        EXPECT_EQ(all[0].text.rfind("Unsupported operator", 0), 0u);
        EXPECT_EQ(all[1].level, VYR_MSG_CRITICAL);
        EXPECT_EQ(all[1].text.rfind("Failed building kernel for ", 0), 0u);
    }
}

TEST_F(CpuProgramTest, UnknownLayersAndFilesAreRefused)
{
    make(4, 4);
    Graph g;
    ImageSource *s = blockSource(g, "nowhere");
    g.setOutput("nowhere", s);
    testsupport::MessageCapture messages;
    EXPECT_FALSE(build(g));
    EXPECT_TRUE(messages.contains("Incorrect input layer for block"));
    g.clear();
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    ImageSource *file = g.addImageSource("/no/such/plate.png");
    g.setOutput(":image", file);
    // The file is needed while building, so a bad path shows up as a missing program and not as a
    // failed execute.
    EXPECT_FALSE(build(g));
    EXPECT_TRUE(messages.contains("Failed to load image '/no/such/plate.png' for use with image styles"));
}

TEST_F(CpuProgramTest, SharedInputsGetOneKernelAndACycleNoProgram)
{
    make(4, 4);
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    Graph g;
    ImageSource *s = blockSource(g, ":image");
    LiftGammaGain *top = g.addLiftGammaGain(s);
    top->gain = 2.0f;
    AlphaOver *over = g.addAlphaOver(top, s);
    // At opacity 0 the top contributes nothing, so the source's colour must come back undoubled,
    // with only its alpha limited to [0, 1].
    over->opacity = 0.0f;
    g.setOutput(":image", over);
    g.setOutput("second", over);
    auto program = build(g);
    ASSERT_TRUE(program);
    // Both names point at the same operation, but the state has only the :image layer, and one
    // output is counted.
    EXPECT_EQ(program->outputCount(), 1u);
    ASSERT_TRUE(program->execute(whole()));
    expectPixels([](const Rgba &p, double, double) {
        return Rgba{{p.c[0], p.c[1], p.c[2], std::min(std::max(p.c[3], 0.0), 1.0)}};
    });
    // Closes a loop: over reads top and top now reads over. The build has to end with no program,
    // and it does so silently.
    top->input = over;
    testsupport::MessageCapture messages;
    EXPECT_FALSE(build(g));
    EXPECT_EQ(messages.messages().size(), 0u);
}

namespace {

// A 4 x 2 image file whose pixels tell their place apart.
std::string writePlate(const testsupport::TempDir &dir, int width, int height)
{
    vyrImage_data image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (float v : {0.1f * float(x), 0.2f * float(y), 0.5f, 1.0f})
                image.pixels.push_back(v);
    // The name is fixed, so a later call with the same directory replaces the earlier plate.
    const std::string path = dir.file("plate.exr");
    EXPECT_TRUE(vyr_image_save(path, "exr", image));
    return path;
}

} // namespace

TEST_F(CpuProgramTest, FileImagesAreCopiedOrResampledToTheOutput)
{
    testsupport::TempDir dir;
    for (int plateWidth : {4, 2}) {
        make(4, 2);
        ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
        const std::string path = writePlate(dir, plateWidth, 2);
        Graph g;
        ImageSource *plate = g.addImageSource(path.c_str());
        g.setOutput(":image", plate);
        auto program = build(g);
        ASSERT_TRUE(program);
        ASSERT_TRUE(program->execute(whole()));
        for (int x = 0; x < 4; ++x) {
            // Same size: pixel for pixel; half the width: bilinear at the centres.
            const double want = plateWidth == 4 ? 0.1 * x : 0.1 * std::min(std::max((x + 0.5) / 2.0 - 0.5, 0.0), 1.0);
            EXPECT_NEAR(result(x, 1, 0), want, 2e-3) << plateWidth << " " << x;
            EXPECT_NEAR(result(x, 1, 1), 0.2, 2e-3);
        }
    }
    // In whole-image mode the pixels outside the region are clear.
    make(4, 2);
    ASSERT_TRUE(m_state->addLayer(":image", {0, 4}));
    m_state->setRegion(1, 0, 4, 2);
    Graph g;
    ImageSource *plate = g.addImageSource(writePlate(dir, 4, 2).c_str());
    Chromatic *whole = g.addChromatic(plate);
    // With no displacement the operation leaves the picture as it is and serves only to force
    // whole-image mode.
    whole->red = whole->green = whole->blue = 0.0f;
    g.setOutput(":image", whole);
    auto program = build(g);
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->execute(this->whole()));
    // Column 0 lies outside the region. The plate is opaque everywhere, so alpha 0 can only come
    // from clearing; a span program would have left the old pixel there.
    EXPECT_EQ(result(0, 0, 3), 0.0f);
    EXPECT_NEAR(result(2, 0, 3), 1.0f, 1e-6);
}

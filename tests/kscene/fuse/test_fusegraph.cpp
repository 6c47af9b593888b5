// Operations, ids, outputs, setters, printers and the evaluation order.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "kscene/fuse/fusegraph.h"

using namespace vyr::fuse;

namespace {

// Streams a value through its operator<< and returns the text, so the printer tests can compare
// whole strings.
template <class T>
std::string printed(const T &value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

} // namespace

TEST(FuseOpId, IdsIncreaseAcrossGraphsAndThreads)
{
    Graph a;
    // The id is copied out, so it can still be compared after the graph that made it has been
    // cleared.
    const OpId first = a.addImageSource(":image")->id;
    EXPECT_GE(first.value, 1u);
    a.clear();
    Graph b;
    // Graph a is already empty here, so a larger id shows that neither clear() nor a new graph
    // restarts the count.
    EXPECT_GT(b.addImageSource("x")->id.value, first.value);
    // Thread t writes only slots t * 1000 to t * 1000 + 999, so the threads share the id counter
    // but no element, and the vector needs no lock.
    std::vector<uint32_t> seen(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                seen[size_t(t * 1000 + i)] = OpId::next().value;
        });
    for (auto &t : threads)
        t.join();
    // std::unique drops only neighbouring duplicates, hence the sort; getting end() back means all
    // 4000 ids differ.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(FuseGraph, OutputsKeepTheirOrderAndFirstName)
{
    Graph g;
    ImageSource *s = g.addImageSource(":image");
    LiftGammaGain *l = g.addLiftGammaGain(s);
    g.add(nullptr);
    EXPECT_EQ(g.opCount(), 2u);
    g.setOutput(":display", s);
    g.setOutput(":histogram", l);
    // An empty name and a null op add no output. Naming ":display" again rebinds the entry in
    // place, so it stays at index 0 and now leads to l.
    g.setOutput("", l);
    g.setOutput("none", nullptr);
    g.setOutput(":display", l);
    ASSERT_EQ(g.outputs().size(), 2u);
    EXPECT_EQ(g.outputs()[0].first, ":display");
    EXPECT_EQ(g.outputs()[0].second, l->id);
    // l now has two names and the earlier entry wins; s lost its only name and gets an empty
    // string.
    EXPECT_EQ(g.outputName(l->id), ":display");
    EXPECT_EQ(g.outputName(s->id), "");
    EXPECT_EQ(g.outputId("nothing"), OpId());
    EXPECT_EQ(g.find(l->id), l);
    EXPECT_TRUE(g.contains(s->id));
    g.clear();
    EXPECT_EQ(g.opCount(), 0u);
    EXPECT_TRUE(g.outputs().empty());
}

TEST(FuseOps, SettersFollowTheirRules)
{
    Graph g;
    LiftGammaGain *l = g.addLiftGammaGain(nullptr);
    l->setExposureContrast(2.0f, 1.5f, 0.18f);
    EXPECT_FLOAT_EQ(l->gamma, 1.5f);
    // Writing 0.18 * (2x / 0.18)^1.5 as gain * x^1.5 leaves gain = 0.18^-0.5 * 2^1.5, about 6.667.
    EXPECT_NEAR(l->gain, std::pow(0.18, -0.5) * std::pow(2.0, 1.5), 1e-5);
    // A gamma of 0 turns into 1, while the gain is taken as given.
    l->setGainGamma(3.0f, 0.0f);
    EXPECT_FLOAT_EQ(l->gamma, 1.0f);
    EXPECT_FLOAT_EQ(l->gain, 3.0f);
    l->setLevels(0.1f, 0.4f, 0.9f);
    // Only the middle level is checked: input 0.5 has to come out as 0.4.
    EXPECT_NEAR(l->lift + l->gain * std::pow(0.5f, l->gamma), 0.4f, 1e-6);

    RationalCubic *r = g.addRationalCubic(nullptr);
    r->setCoefficients(10.45f, 0.56f, 4.77f);
    EXPECT_EQ(r->p[1], 0.56f);
    EXPECT_EQ(r->q[0], 1.0f);
    r->setReinhard();
    EXPECT_EQ(r->q[1], 1.0f);

    Histogram *h = g.addHistogram(nullptr);
    EXPECT_EQ(h->channel, ChannelKind::Histogram);
    h->setBins(1);
    h->setScale(0.0f);
    EXPECT_EQ(h->bins, 64);
    EXPECT_EQ(h->scale, 1.0f);
    LookUp *lut = g.addLookUp(nullptr);
    lut->setStrength(-2.0f);
    EXPECT_EQ(lut->strength, 0.0f);
    lut->setStrength(3.0f);
    EXPECT_EQ(lut->strength, 1.0f);
    lut->setFile(nullptr);
    EXPECT_FALSE(lut->file.has_value());
    const float bottom[4] = {1, 0, 0, 1};
    AlphaOverColor over(nullptr, bottom);
    over.setOpacity(0.5f);
    // An opacity above 1 is refused, not clamped: 0.5 stays, where the strength above went to 1.
    over.setOpacity(1.5f);
    EXPECT_EQ(over.opacity(), 0.5f);
    Display *d = g.addDisplay(0, nullptr);
    d->setFlag(Display::Clamp, true);
    d->setFlag(Display::ShowAlpha, true);
    d->setFlag(Display::Clamp, false);
    EXPECT_EQ(d->flags, Display::ShowAlpha);
}

TEST(FuseOps, PrintersNameKindsAndIds)
{
    Graph g;
    ImageSource *s = g.addImageSource(":image");
    EXPECT_EQ(printed(*s), "ImageSource(id = " + std::to_string(s->id.value) + ")");
    EXPECT_EQ(printed(OpId(7)), "OpId(7)");
    EXPECT_EQ(printed(OpKind::AlphaOver), "AlphaOver");
    // Display is a real enumerator, yet it prints like the unlisted value 0x4242; an unlisted
    // ChannelKind prints nothing at all.
    EXPECT_EQ(printed(OpKind::Display), "Unknown");
    EXPECT_EQ(printed(OpKind(0x4242)), "Unknown");
    EXPECT_EQ(printed(ChannelKind::RGBA), "RGBA");
    EXPECT_EQ(printed(ChannelKind(2)), "");
}

TEST(FuseOps, NoiseDeltaIsAFixedFunctionOfTheSeed)
{
    FilmGrain a(nullptr), b(nullptr);
    a.seed = b.seed = 12345;
    const auto da = a.noiseDelta(), db = b.noiseDelta();
    EXPECT_EQ(da.first, db.first);
    EXPECT_EQ(da.second, db.second);
    // The same steps written out in the test.
    uint64_t s = 12345;
    // One xorshift64* step: three shifts change the state, and the product is the draw.
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    const uint64_t r1 = s * 0x2545F4914F6CDD1Dull;
    // The added half keeps a draw of 0 above zero: it gives 2^-65.
    EXPECT_EQ(da.first, float((double(r1) + 0.5) * std::ldexp(1.0, -64)));
    EXPECT_GT(da.second, 0.0f);
    EXPECT_LT(da.second, 1.0f);
}

TEST(FuseOrder, InputsComeFirstAndSharedOpsOnce)
{
    Graph g;
    ImageSource *s = g.addImageSource(":image");
    LiftGammaGain *a = g.addLiftGammaGain(s);
    Vignette *b = g.addVignette(s);
    AlphaOver *over = g.addAlphaOver(a, b);
    g.addLiftGammaGain(s);  // reachable from no output
    g.setOutput(":image", over);
    std::vector<Op *> order;
    // False is no failure here, since the list is filled; a null graph returns false too, and a
    // lone source used as output returns true.
    EXPECT_FALSE(orderOperations(&g, order));
    EXPECT_EQ(order, (std::vector<Op *>{s, a, b, over}));
    g.clear();
    ImageSource *t = g.addImageSource(":image");
    g.setOutput(":image", t);
    EXPECT_TRUE(orderOperations(&g, order));
    EXPECT_FALSE(orderOperations(nullptr, order));
}

TEST(FuseOrder, ACycleLeavesTheListAlone)
{
    Graph g;
    LiftGammaGain *a = g.addLiftGammaGain(nullptr);
    LiftGammaGain *b = g.addLiftGammaGain(a);
    a->input = b;
    g.setOutput("x", b);
    // The null entry is a marker: it would vanish if the list were cleared and gain neighbours if
    // a partial order were written.
    std::vector<Op *> order{nullptr};
    EXPECT_FALSE(orderOperations(&g, order));
    EXPECT_EQ(order, std::vector<Op *>{nullptr});
}

// The basic and filmic pipelines, the effect block and the tone curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kscene/fuse/fusegraph.h"
#include "kscene/imagestyle/imagestyle.h"

using namespace vyr;
using fuse::OpKind;

namespace {

// Result of one build: the graph that holds the ops, the context the style filled in, and the ops
// along the image path. context.graph points at the graph member of the same object, so a Built is
// filled in place and passed by reference; a copy would still point into the first one.
struct Built {
    fuse::Graph graph;
    StyleGraphContext context;
    std::vector<fuse::Op *> chain;  // from the output back to the input
};

// Runs the style on a fresh graph with one image source, then walks from context.output back to
// that source to collect the ops. It returns void because a fatal ASSERT_TRUE may only be used in
// a void function.
void build(const ImageStyle &style, Built &b, bool flags = true)
{
    fuse::ImageSource *source = b.graph.addImageSource(":image");
    b.context.graph = &b.graph;
    b.context.input = source;
    // One argument drives all three switches, so a test sees either the full chain or the bare
    // colour pipeline, not a mix.
    b.context.effects = b.context.composite = b.context.gamma = flags;
    ASSERT_TRUE(style.buildGraph(b.context));
    for (fuse::Op *op = b.context.output; op && op != source;) {
        // Inserting at the front turns the backward walk around: chain[0] is the first op applied
        // to the image and the last element is context.output.
        b.chain.insert(b.chain.begin(), op);
        fuse::Op *inputs[2];
        // An AlphaOver has two branches. The image runs through inputs[1], so the walk follows
        // that one and the branch in inputs[0] stays out of the chain. An op without inputs ends
        // the walk.
        op = fuse::inputsOf(*op, inputs) ? (op->kind == OpKind::AlphaOver ? inputs[1] : inputs[0]) : nullptr;
    }
}

// Reduces the chain to its op kinds, in the order they are applied, so that a whole pipeline is
// compared in one expectation.
std::vector<OpKind> kinds(const Built &b)
{
    std::vector<OpKind> k;
    for (fuse::Op *op : b.chain)
        k.push_back(op->kind);
    return k;
}

} // namespace

// A filmic record without a single parameter still gives exposure, curve, tone mapping and display
// gamma. The optional steps, such as vibrance or bloom, leave no op behind.
TEST(FilmicStyle, RecordDefaultsBuildTheToneMappingChain)
{
    FilmicStyle style(5);
    ASSERT_TRUE(style.readRecord(ImageStyleData(ImageStyleFilmic)));
    Built b;
    build(style, b);
    EXPECT_EQ(kinds(b), (std::vector<OpKind>{OpKind::LiftGammaGain, OpKind::Curves, OpKind::RationalCubic,
                                             OpKind::LiftGammaGain}));
    auto *curves = static_cast<fuse::Curves *>(b.chain[1]);
    EXPECT_EQ(b.context.curvesOp, curves);
    ASSERT_EQ(curves->count, 4);
    EXPECT_EQ(std::vector<float>(curves->x, curves->x + 4), (std::vector<float>{0, 0.18f, 0.5f, 1}));
    EXPECT_EQ(curves->outSlope, 1.0f);
    // All zero: the straight line y = x.
    const float line[10] = {0, 0.06f, 0.12f, 0.18f, 0.2866667f, 0.3933333f, 0.5f, 0.6666667f, 0.8333333f, 1};
    // Ten values describe four knots: each knot plus two points at the thirds of every segment, 3
    // x 3 + 1. Between 0.18 and 0.5 a third is 0.32 / 3, so the first inner value is 0.18 +
    // 0.1066667 = 0.2866667.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(curves->y[i], line[i], 1e-6) << i;
    auto *tone = static_cast<fuse::RationalCubic *>(b.chain[2]);
    const float L = 0.18f;
    // Evaluates the op's quotient by hand at 0.18; the result has to lie between 0.195 and 0.205.
    EXPECT_NEAR((tone->p[1] * L + tone->p[2] * L * L) / (1 + tone->q[1] * L + tone->q[2] * L * L), 0.2f, 0.005f);
    // The op holds the reciprocal of the display gamma: 1 / 2.0 = 0.5.
    EXPECT_EQ(static_cast<fuse::LiftGammaGain *>(b.chain[3])->gamma, 0.5f);
    EXPECT_EQ(b.context.displayGamma, 2.0f);
}

// Sets a value for each optional step so that the whole order of the pipeline shows: lens effects
// before exposure, background and vignette after tone mapping, the frontplate just before the
// display gamma.
TEST(FilmicStyle, EveryStepWhenSwitchedOn)
{
    ImageStyleData r(ImageStyleFilmic);
    r.setFloat(StyleWhiteBalance, -0.5f);
    r.setFloat(StyleVibrance, 0.2f);
    r.setBool(StyleUseBackgroundColor, true);
    r.setBool(StyleFrontplate, true);
    r.setString(StyleFrontplatePath, std::string("front.png"));
    r.setFloat(StyleFrontplateOpacity, 0.5f);
    r.setBool(StyleBloom, true);
    r.setFloat(StyleBloomStrength, 4.0f);
    r.setFloat(StyleBloomThreshold, 0.3f);
    r.setBool(StyleChromatic, true);
    r.setFloat(StyleChromaticStrength, 1.0f);
    r.setBool(StyleVignette, true);
    r.setFloat(StyleVignetteStrength, 0.4f);
    FilmicStyle style(1);
    style.readRecord(r);
    Built b;
    build(style, b);
    EXPECT_EQ(kinds(b), (std::vector<OpKind>{OpKind::ColorTransform, OpKind::Chromatic, OpKind::Bloom,
                                             OpKind::LiftGammaGain, OpKind::Curves, OpKind::Vibrance,
                                             OpKind::RationalCubic, OpKind::AlphaOverColor, OpKind::Vignette,
                                             OpKind::AlphaOver, OpKind::LiftGammaGain}));
    auto *c = static_cast<fuse::Chromatic *>(b.chain[1]);
    // A strength of 1 gives the three channels different offsets, with blue shifted against red
    // and green.
    EXPECT_FLOAT_EQ(c->red, 1.0f);
    EXPECT_FLOAT_EQ(c->green, 0.1f);
    EXPECT_FLOAT_EQ(c->blue, -0.5f);
    auto *bloom = static_cast<fuse::Bloom *>(b.chain[2]);
    // The record asks for 4.0; the op gets the upper limit of 1.
    EXPECT_EQ(bloom->strength, 1.0f);
    EXPECT_FLOAT_EQ(bloom->L0, 0.3f);
    // The upper threshold follows from the lower one: 0.3 gives 0.6 here, while 2.0 gives 3.0 in
    // AbsentParametersKeepTheEffectFields, so it is no fixed multiple.
    EXPECT_FLOAT_EQ(bloom->L1, 0.6f);
    EXPECT_EQ(static_cast<fuse::Vignette *>(b.chain[8])->width, 1.7f);
    auto *over = static_cast<fuse::AlphaOver *>(b.chain[9]);
    EXPECT_EQ(over->opacity, 0.5f);
    // The plate is raised to the power 2 before it is laid over the image. The last op applies 0.5
    // to everything, so an opaque plate comes out with its own values: (v^2)^0.5 = v.
    EXPECT_EQ(static_cast<fuse::LiftGammaGain *>(over->inputA)->gamma, 2.0f);

    // Without the composite flag and with zero opacity nothing is laid over.
    r.setFloat(StyleFrontplateOpacity, 0.0f);
    style.readRecord(r);
    Built plain;
    build(style, plain, false);
    // White balance, exposure, curve, vibrance and tone mapping do not depend on the flags. The
    // background colour is still switched on in the record, yet its op is gone with the composite
    // flag.
    EXPECT_EQ(kinds(plain), (std::vector<OpKind>{OpKind::ColorTransform, OpKind::LiftGammaGain, OpKind::Curves,
                                                 OpKind::Vibrance, OpKind::RationalCubic}));
}

TEST(BasicStyle, ExposureThenGamma)
{
    BasicStyle style(2);
    ImageStyleData r(ImageStyleBasic);
    r.setFloat(StyleExposure, 1.0f);
    r.setFloat(StyleGamma, 2.2f);
    style.readRecord(r);
    Built b;
    build(style, b);
    ASSERT_EQ(kinds(b), (std::vector<OpKind>{OpKind::LiftGammaGain, OpKind::LiftGammaGain}));
    // Exposure counts in stops: the gain is 2^1 = 2.
    EXPECT_FLOAT_EQ(static_cast<fuse::LiftGammaGain *>(b.chain[0])->gain, 2.0f);
    EXPECT_FLOAT_EQ(static_cast<fuse::LiftGammaGain *>(b.chain[1])->gamma, 1.0f / 2.2f);
    EXPECT_FLOAT_EQ(b.context.displayGamma, 2.2f);

    // The style still holds 2.2 from above, so 2.0 on the first pass shows that an absent gamma
    // resets the field. On the second pass a negative gamma falls back to the same value.
    for (bool absent : {true, false}) {
        ImageStyleData g(ImageStyleBasic);
        if (!absent)
            g.setFloat(StyleGamma, -1.0f);
        style.readRecord(g);
        EXPECT_EQ(style.gamma(), 2.0f);
    }
    EXPECT_FALSE(style.setFromGainGamma(2.0f, 0.0f));
    // Gain 4 at gamma 2 is one stop: 4^(1/2) = 2 and log2(2) = 1. A gamma of 0 has no such root
    // and is refused.
    ASSERT_TRUE(style.setFromGainGamma(4.0f, 2.0f));
    EXPECT_FLOAT_EQ(style.exposure(), 1.0f);
}

// Reading a record overwrites only the effect fields it has a value for, unlike the gamma in
// ExposureThenGamma, which goes back to its default.
TEST(StyleEffects, AbsentParametersKeepTheEffectFields)
{
    BasicStyle style(3);
    ImageStyleData on(ImageStyleBasic);
    on.setBool(StyleBloom, true);
    on.setFloat(StyleBloomRadius, 9.0f);
    on.setFloat(StyleBloomThreshold, 2.0f);
    style.readRecord(on);
    style.readRecord(ImageStyleData(ImageStyleBasic));
    Built b;
    build(style, b);
    // Bloom being first in the chain shows that the switch itself has survived the empty record,
    // not only its numbers.
    ASSERT_EQ(b.chain[0]->kind, OpKind::Bloom);
    EXPECT_EQ(static_cast<fuse::Bloom *>(b.chain[0])->L0, 2.0f);
    EXPECT_EQ(static_cast<fuse::Bloom *>(b.chain[0])->L1, 3.0f);
    // Writing goes into a default record: the style sets the version to 1 and stores the filmic
    // switch even though it is a basic style.
    ImageStyleData back;
    style.writeRecord(back);
    EXPECT_EQ(back.version(), 1);
    EXPECT_EQ(back.value(StyleBloomRadius).f, 9.0f);
    EXPECT_TRUE(back.hasType(StyleFilmic, ImageStyleValue::Bool));
}

TEST(ToneCurve, ControlsRoundTripAndClamp)
{
    ToneCurve curve;
    curve.setMidtone(0.3f);
    curve.setLight(-0.2f);
    curve.setWhite(0.1f);
    curve.setShadow(0.5f);
    // Setting each of the five control points to the height it already has must give the same
    // curve back, so setControl has to invert controlPoint. The shadow gets the wider tolerance.
    for (int i = 0; i < 5; ++i) {
        float x, y;
        curve.controlPoint(i, x, y);
        ToneCurve moved = curve;
        moved.setControl(i, y);
        EXPECT_NEAR(moved.shadow(), curve.shadow(), 1e-4) << i;
        EXPECT_NEAR(moved.midtone(), curve.midtone(), 1e-6) << i;
        EXPECT_NEAR(moved.highlight(), curve.highlight(), 1e-6) << i;
    }
    ToneCurve same = curve;
    same.setControl(ToneCurve::Highlight, 0.5f);  // at or below the white: unchanged
    EXPECT_EQ(same, curve);
    // A point this far above the white would need a steeper end than the curve allows; the
    // highlight stops at 2.0.
    same.setControl(ToneCurve::Highlight, 1.1f + 4.0f);
    EXPECT_FLOAT_EQ(same.highlight(), 2.0f);
    float x, y;
    // The valid indices are 0 to 4. An index outside them sets both outputs to zero instead of
    // leaving them unwritten.
    curve.controlPoint(9, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

// Fades, unit switches, displacement, spot light and volume nodes on the
// fixture scene's graph: what a new node starts with, what its switches do
// to the size's unit, and how the spot's falloff maps to the engine.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/nodes/nodechecks.h"
#include "kscene/materialgraph/core/nodes/animation/kshaderanimation.h"
#include "kscene/materialgraph/core/nodes/geometry/kgeometrynodes.h"
#include "kscene/materialgraph/core/nodes/lights/kieslight.h"
#include "kscene/materialgraph/core/nodes/lights/kspotlight.h"
#include "kscene/materialgraph/core/nodes/special/kunitswitchnodes.h"
#include "kscene/materialgraph/core/nodes/textures/kvolume.h"
#include "kscene/materialgraph/core/qtmessages.h"

using namespace vyrMaterialGraph;

namespace {

// Holds the first graph of the fixture scene for each test. The graph pointer is borrowed from the
// fixture, not owned.
class SpecialNodes : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone, so it has to be
        // checked here before the graph is asked for.
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    template <typename T> T *make(const char *typeName) { return materialgraphtest::makeNode<T>(g, typeName); }
    // Null when the graph has no surface node or the node is of another kind, so tests assert on
    // it first.
    KSurfaceNode *surface() { return g->surfaceNode() ? g->surfaceNode()->asSurfaceNode() : nullptr; }
    KShaderGraph *g = nullptr;
};

// Builds the expected colour from floats through Qt's own rounding, so that it can be compared
// with a stop for exact equality.
QColor rgb(float r, float g, float b) { return QColor::fromRgbF(r, g, b); }

TEST_F(SpecialNodes, AColourFadeStartsFromTheColourItFeeds)
{
    KSurfaceNode *s = surface();
    ASSERT_NE(s, nullptr);
    ShaderParameterPtr target;
    // Takes the first valid parameter of base type 1 or 2 that can hold a value of its own. The
    // bits 0x18000 are masked off before the comparison, so 0x8002 counts as 2. Searching by type
    // keeps the test free of a particular surface's parameter names.
    for (const ShaderParameterPtr &p : s->parameterTable())
        if (!target && p->value() && p->isValid() && !p->hasFlag(ShaderParameter::InputOnly) &&
            ((p->type() & ~0x18000) == 1 || (p->type() & ~0x18000) == 2))
            target = p;
    ASSERT_TRUE(target);
    // Red is set before the fade exists, since the fade reads its target when it is created. The
    // second stop is the complement: red (1, 0, 0) gives cyan (0, 1, 1).
    target->value()->setColor(vyrColor(1.f, 0.f, 0.f));
    const NodeId id =
        g->createNode(ShaderNodeDescriptor(QStringLiteral("animation_color")).setTarget(s->id(), target->name()));
    auto *fade = dynamic_cast<KColorAnimation *>(g->node(id));
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->gradient().stops().size(), 2u);
    EXPECT_EQ(fade->gradient().stops()[0].color, rgb(1, 0, 0));
    EXPECT_EQ(fade->gradient().stops()[1].color, rgb(0, 1, 1));
    EXPECT_FALSE(fade->name().isEmpty());

    // Without a target there is no colour to copy, and the fade runs from white to black.
    auto *plain = make<KColorAnimation>("animation_color");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->gradient().stops()[0].color, rgb(1, 1, 1));
    EXPECT_EQ(plain->gradient().stops()[1].color, rgb(0, 0, 0));
    // No ramp arrays among its parameters; the ramp goes with the push.
    for (const char *array : {"stop_colors", "stop_location", "stop_slope_left", "stop_slope_right"})
        EXPECT_FALSE(plain->hasParameter(QLatin1String(array))) << array;
    EXPECT_TRUE(plain->hasParameter(QStringLiteral("blend")));
    // The ramp is written to the engine's stop arrays at the push. The block count of 2 matches
    // the two stops.
    plain->pushParameters();
    EXPECT_EQ(plain->editHolder()->find("stop_colors")->block_count(), 2u);

    // A number fade's values are not copied into a colour fade.
    auto *number = make<KShaderAnimation>("animation_float");
    ASSERT_NE(number, nullptr);
    // The source has no colour ramp, so the fade's white first stop must survive the call.
    plain->copyValuesFrom(number);
    EXPECT_EQ(plain->gradient().stops()[0].color, rgb(1, 1, 1));
}

TEST_F(SpecialNodes, ADisabledFadeWritesEnabledFalse)
{
    auto *number = make<KShaderAnimation>("animation_float");
    ASSERT_NE(number, nullptr);
    number->pushParameters();
    EXPECT_TRUE(number->engineBool("enabled"));
    // The node keeps a disabled flag while the engine keeps an enabled one, so the push writes the
    // inverse. Each state is pushed before the engine value is read.
    number->animation().setDisabled(true);
    number->pushParameters();
    EXPECT_FALSE(number->engineBool("enabled"));
    // Disabling the fade does not take away its animation parameters.
    EXPECT_TRUE(number->animationParameters());
}

TEST_F(SpecialNodes, SwitchesSetTheUnitOfTheSize)
{
    auto *curvature = make<KCurvatureNode>("vyr_curvature");
    auto *toon = make<KToonNode>("vyr_toon");
    auto *wire = make<KWireframeNode>("show_wireframe");
    auto *displace = make<KDisplaceNode>("vyr_displace");
    ASSERT_TRUE(curvature && toon && wire && displace);
    const ShaderParameterPtr radius = curvature->parameter(QStringLiteral("radius"));
    ASSERT_TRUE(radius);
    // The curvature's engine default is off: the pull switches to lengths.
    EXPECT_FALSE(curvature->adaptiveRadius());
    EXPECT_EQ(radius->unit(), ShaderParameter::UnitMeter);
    // The switch is changed on the engine side here, so the node learns of it through the pull and
    // then changes the unit of the radius.
    curvature->setEngineBool("adaptive_radius", true);
    curvature->pullParameters();
    EXPECT_EQ(radius->unit(), ShaderParameter::UnitPixel);

    EXPECT_EQ(toon->parameter(QStringLiteral("contour angle"))->unit(), ShaderParameter::UnitDegree);
    const ShaderParameterPtr contour = toon->parameter(QStringLiteral("contour width"));
    ASSERT_TRUE(contour);
    EXPECT_EQ(contour->unit(), ShaderParameter::UnitMeter);
    // Here the switch is changed on the node's own parameter, and the unit follows at once without
    // a pull.
    toon->parameter(QStringLiteral("contour width is in pixels"))->value()->setBool(true);
    EXPECT_EQ(contour->unit(), ShaderParameter::UnitPixel);

    // The wireframe's engine default is on.
    EXPECT_TRUE(wire->widthInPixels());
    EXPECT_EQ(wire->parameter(QStringLiteral("width"))->unit(), ShaderParameter::UnitPixel);
    // The same value leaves a hand-set unit alone.
    wire->parameter(QStringLiteral("width"))->setUnit(ShaderParameter::UnitDegree);
    // The switch is already on, so this call is no change. If it applied the unit anyway, the
    // degrees set by hand would turn back into pixels.
    wire->setWidthInPixels(true);
    EXPECT_EQ(wire->parameter(QStringLiteral("width"))->unit(), ShaderParameter::UnitDegree);

    // The displacement sets the unit on every pull.
    const ShaderParameterPtr size = displace->parameter(QStringLiteral("resolution"));
    ASSERT_TRUE(size);
    // Both directions are pulled, because a unit that was set once and then kept would pass the
    // first check and fail the second.
    displace->setEngineBool("resolution in pixels", true);
    displace->pullParameters();
    EXPECT_EQ(size->unit(), ShaderParameter::UnitPixel);
    displace->setEngineBool("resolution in pixels", false);
    displace->pullParameters();
    EXPECT_EQ(size->unit(), ShaderParameter::UnitMeter);
    EXPECT_EQ(displace->parameterTable().size(), 6);
}

TEST_F(SpecialNodes, TheSpotFalloffIsTheComplementOfTheFullFraction)
{
    auto *spot = make<KSpotLight>("vyr_spotlight");
    ASSERT_NE(spot, nullptr);
    EXPECT_FLOAT_EQ(spot->parameter(QStringLiteral("color_stencil_width"))->value()->toFloat(), 0.1f);
    // The falloff is 1 minus the engine's full fraction, clamped to 0 to 1: 0.25 gives 0.75, 1.5
    // would give -0.5 and becomes 0, and -1 would give 2 and becomes 1.
    const struct {
        float engine, falloff;
    } pulls[] = {{0.25f, 0.75f}, {1.5f, 0.f}, {-1.f, 1.f}};
    for (const auto &c : pulls) {
        spot->setEngineFloat("full_fraction", c.engine);
        spot->pullParameters();
        EXPECT_FLOAT_EQ(spot->falloff(), c.falloff) << c.engine;
    }
    // The push applies the same rule in reverse, so a falloff of 0 is written as a full fraction
    // of 1.
    spot->parameter(QStringLiteral("falloff"))->value()->setFloat(0.f);
    spot->pushParameters();
    EXPECT_FLOAT_EQ(spot->engineFloat("full_fraction"), 1.f);
}

TEST_F(SpecialNodes, AVolumeFileRenamesAndRefitsOnlyWhenItChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a small placeholder file and returns its path. The QFile closes when the lambda
    // returns, so the content is on disk before a node is given the path. The node accepts these
    // files although they hold no real volume data.
    auto write = [&dir](const char *name) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("vdb");
        return path;
    };
    const QString smoke = write("smoke.vdb"), fire = write("fire.vdb");
    auto *volume = make<KVolume>("vyr_volume");
    ASSERT_NE(volume, nullptr);
    // The name is emptied first, which leaves the node free to take its name from the file.
    ASSERT_TRUE(volume->setName(QString()));
    EXPECT_TRUE(volume->setTextureFile(smoke));
    EXPECT_EQ(volume->name(), QStringLiteral("smoke"));
    // The scale 7 is a marker: it survives when the same file is set again and is replaced when a
    // different file causes a refit.
    volume->mapping3d().setScaleValue(7.f);
    EXPECT_TRUE(volume->setTextureFile(smoke));
    EXPECT_FLOAT_EQ(volume->mapping3d().scaleValue(), 7.f) << "the same file does not refit";
    // The name "smoke" came from the previous file, so it may be replaced. A name given by hand,
    // such as "Mine" below, stays when the file changes.
    EXPECT_TRUE(volume->setTextureFile(fire));
    EXPECT_EQ(volume->name(), QStringLiteral("fire"));
    EXPECT_NE(volume->mapping3d().scaleValue(), 7.f);
    ASSERT_TRUE(volume->setName(QStringLiteral("Mine")));
    EXPECT_TRUE(volume->setTextureFile(smoke));
    EXPECT_EQ(volume->name(), QStringLiteral("Mine"));
    materialgraphtest::QtMessages messages;
    // A missing file is refused with a warning, and the node keeps the last file that was
    // accepted. The push that follows therefore still sends the smoke file.
    EXPECT_FALSE(volume->setTextureFile(dir.filePath(QStringLiteral("none.vdb"))));
    EXPECT_TRUE(messages.contains(QStringLiteral("Cannot find texture map ")));
    EXPECT_EQ(volume->volumeFile(), smoke);
    volume->pushParameters();
    EXPECT_EQ(volume->engineString("texture"), smoke);
}

TEST_F(SpecialNodes, ANewIesLightHoldsTheDefaultProfileAndFiveParameters)
{
    auto *ies = make<KIESLight>("vyr_ies_light");
    ASSERT_NE(ies, nullptr);
    EXPECT_EQ(ies->profileFile(), QStringLiteral("solvane_spot_45.ies"));
    QStringList names;
    // The names are compared as a list, so the order of the parameter table is checked as well as
    // its content.
    for (const ShaderParameterPtr &p : ies->parameterTable())
        names << p->name();
    EXPECT_EQ(names, QStringList({QStringLiteral("file"), QStringLiteral("color"), QStringLiteral("multiplier"),
                                  QStringLiteral("radius"), QStringLiteral("light axis")}));
    // Both bounds start at -1, which neither expected value equals, so a range that was never
    // filled in cannot pass.
    float lo = -1, hi = -1;
    ASSERT_TRUE(ies->parameter(QStringLiteral("radius"))->floatRange(lo, hi));
    EXPECT_FLOAT_EQ(lo, 0.f);
    EXPECT_FLOAT_EQ(hi, 0.2f);
    EXPECT_TRUE(ies->parameter(QStringLiteral("multiplier"))
                    ->toolTip()
                    .contains(QStringLiteral("can be decreased or increased with the Multiplier.")));
    // The bare name goes to the engine, whose search paths find the file.
    ies->pushParameters();
    // The stored string stays the bare file name, while engineString() gives a path that can be
    // checked on disk.
    EXPECT_EQ(ies->engineStringValue("file"), QStringLiteral("solvane_spot_45.ies"));
    EXPECT_TRUE(QFileInfo::exists(ies->engineString("file"))) << ies->engineString("file").toStdString();
}

// Every engine-backed parameter these nodes declare, and every entry they
// move by name, is in their engine shader with a value of the same kind.
TEST_F(SpecialNodes, EveryEntryANodeUsesIsInItsEngineDefinition)
{
    // The list pairs entries that a node reads or writes by name with the type code each must have
    // in the engine. An empty list means that just the node's declared parameters are checked.
    const struct Case {
        const char *type;
        std::vector<std::pair<const char *, int32_t>> byName;
    } cases[] = {
        {"animation_float", {{"enabled", 7}}},
        {"animation_color",
         {{"enabled", 7}, {"stop_colors", 0x8002}, {"stop_location", 0x8003}, {"stop_slope_left", 0x8003},
          {"stop_slope_right", 0x8003}}},
        {"vyr_curvature", {}},
        {"vyr_toon", {}},
        {"show_wireframe", {}},
        {"vyr_displace", {}},
        {"vyr_spotlight", {{"full_fraction", 3}}},
        {"vyr_volume", {{"texture", 10}}},
        {"vyr_ies_light", {}},
        {"vyr_mesh", {}},
        {"vyr_cutaway", {{"exclude", 0x8006}}},
        {"sequence_rgba", {{"frames", 0x800A}, {"repeat_count", 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        KShaderNode *node = make<KShaderNode>(c.type);
        ASSERT_NE(node, nullptr);
        // The log starts after the node is made, so it holds the messages of this push and not
        // those of the creation.
        materialgraphtest::QtMessages messages;
        node->pushParameters();
        EXPECT_FALSE(messages.contains(QStringLiteral("Cannot find shader edit")));
        // The helper's fatal assertions would return from the helper alone. This wrapper makes
        // them end the test, and the trace above names the node type that failed.
        ASSERT_NO_FATAL_FAILURE(materialgraphtest::expectEngineEntries(node, c.byName, true));
    }
}

} // namespace

// The legacy image texture and the legacy 2D textures on the fixture
// scene's graph: the image map's engine variant follows what it feeds and
// its "Normal Map" switch, its background colour reaches the parameters it
// feeds, and the 2D node's signed scales go to and from the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/ksurfacenode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/nodes/mappings/klegacycontroller.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"
#include "kscene/materialgraph/core/nodes/nodechecks.h"
#include "kscene/materialgraph/core/nodes/textures/k2dlegacynode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "vyrcore/kimagecache.h"

using namespace vyrMaterialGraph;

namespace {

// Drives texture nodes on graph 0 of the engine fixture's scene, with an image cache lent to the
// manager and a temporary folder for picture files. A test makes a node, changes its parameters or
// edges and calls pushParameters, which brings the engine side in line, then checks the engine
// definition or values. The other way, a test writes engine values and calls pullParameters. An
// edit alone leaves the engine as it was, so the order of edit, push and check matters.
class LegacyNodes : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        // A fatal failure returns only from the function it happens in, so the base SetUp can fail
        // and still come back here. Without this check the lines below would use a manager that
        // may not exist.
        if (HasFatalFailure())
            return;
        manager->setImageCache(&cache);
        g = graph(0);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so the manager may be null. The cache is taken
        // back before the base class tears down, because the manager holds the address of a member
        // of this fixture.
        if (manager)
            manager->setImageCache(nullptr);
        GraphEngineFixture::TearDown();
    }
    // The checks in makeNode are not fatal and it returns null for a missing node or a wrong type,
    // so callers assert the result before using it.
    template <typename T> T *make(const char *typeName) { return materialgraphtest::makeNode<T>(g, typeName); }
    QString image(const char *name)
    {
        // Writes a 64 by 32 red PNG into the temporary folder. A failed save is recorded, but the
        // path is returned all the same.
        const QString path = dir.filePath(QString::fromLatin1(name));
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(Qt::red);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    // Null when the graph has no surface node, so tests check it before connecting to it.
    KSurfaceNode *surface() { return g->surfaceNode() ? g->surfaceNode()->asSurfaceNode() : nullptr; }
    QString definition(const KShaderNode *n) { return n->editHolder()->definitionName(); }

    KImageCache cache;
    KShaderGraph *g = nullptr;
    // GoogleTest builds a new fixture for each test, so every test has a folder of its own,
    // removed with its files when the fixture goes.
    QTemporaryDir dir;
};

TEST_F(LegacyNodes, TheVariantFollowsTheBumpInputAndTheNormalMapSwitch)
{
    auto *map = make<KTextureMapLegacy>("__texture_map");
    KSurfaceNode *s = surface();
    ASSERT_TRUE(map && s);
    EXPECT_EQ(definition(map), QStringLiteral("texture_rgb"));
    // The edge only records what the map feeds; the variant is chosen in pushParameters, as the
    // next two checks of the definition show.
    ASSERT_TRUE(g->connect(map->id(), s->id(), QStringLiteral("bumpmap"), -1).isValid());
    EXPECT_EQ(definition(map), QStringLiteral("texture_rgb")) << "nothing changes before the push";
    map->pushParameters();
    EXPECT_TRUE(map->isBump());
    EXPECT_EQ(definition(map), QStringLiteral("texture_bumpmap_normal"));
    EXPECT_TRUE(map->caption().endsWith(QStringLiteral("(Bump)")));

    // The bump edge is still there, so the switch only chooses between the two variants that give
    // a normal.
    map->parameter(QStringLiteral("is_normalmap"))->value()->setBool(true);
    map->pushParameters();
    EXPECT_EQ(definition(map), QStringLiteral("texture_normalmap_normal"));
    // Read back, the node knows its variant.
    map->pullParameters();
    EXPECT_TRUE(map->isBump());
    EXPECT_TRUE(map->isNormalMap());
}

TEST_F(LegacyNodes, FilesNameTheNormalMapAndTheDpiSizing)
{
    auto *map = make<KTextureMapLegacy>("__texture_map");
    ASSERT_NE(map, nullptr);
    // Each row gives a file name and what it must set. "WOOD_NORMAL.png" counts as a normal map
    // although it is in capitals, while "scan.LMT" is no lmt file: that ending is matched by case.
    const struct {
        const char *name;
        bool normal, lmt;
    } cases[] = {{"plain.png", false, false}, {"WOOD_NORMAL.png", true, false}, {"scan.lmt", false, true},
                 {"scan.LMT", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one node. Without the reset, the switch set by "WOOD_NORMAL.png" could
        // carry over to "scan.lmt", which expects it off.
        map->parameter(QStringLiteral("is_normalmap"))->value()->setBool(false);
        // Any file: the ".lmt" ones are images written under that name.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // The format is named because QImage would otherwise take it from the file's ending, and
        // ".lmt" is none it knows.
        ASSERT_TRUE(img.save(path, "PNG"));
        EXPECT_TRUE(map->setTextureFile(path));
        EXPECT_EQ(map->isNormalMap(), c.normal);
        EXPECT_EQ(map->isLmtFile(), c.lmt);
        // Switched off first, so a true value after the push can only come from the push: it turns
        // the DPI sizing on for an lmt file and leaves it off for the others.
        map->parameter(QStringLiteral("use_dpi"))->value()->setBool(false);
        map->pushParameters();
        EXPECT_EQ(map->parameter(QStringLiteral("use_dpi"))->value()->toBool(), c.lmt);
    }
    // A resource path needs no file; a missing file is logged and kept.
    EXPECT_TRUE(map->setTextureFile(QStringLiteral(":/nowhere.png")));
    materialgraphtest::QtMessages messages;
    EXPECT_FALSE(map->setTextureFile(dir.filePath(QStringLiteral("gone.png"))));
    EXPECT_TRUE(messages.contains(QStringLiteral("Could not find texture map")));
    // The false return reports the missing file, yet the path is stored, so a caller can't take
    // false to mean that nothing changed.
    EXPECT_EQ(map->textureFile(), dir.filePath(QStringLiteral("gone.png")));
    EXPECT_FALSE(map->setTextureFile(QString()));

    // "MatCap * Tex" shows and takes the second file.
    map->parameter(QStringLiteral("projection"))->value()->setInt(KMapping2DLegacy::MatCapTexture);
    const QString second = image("second.png");
    EXPECT_TRUE(map->setTextureFile(second));
    EXPECT_EQ(map->textureFile(), second);
    // Shows which slot took the path: in this projection textureFile() and the second file are the
    // same.
    EXPECT_EQ(map->secondFile(), second);
    EXPECT_EQ(map->caption(), QStringLiteral("second.png"));
}

TEST_F(LegacyNodes, TheBackgroundColourReachesTheParametersItFeeds)
{
    auto *map = make<KTextureMapLegacy>("__texture_map");
    KSurfaceNode *s = surface();
    ASSERT_TRUE(map && s);
    // The targets are found by type and not by name: the first usable float (3) and the first
    // usable colour, without alpha (1) or with it (2). Parameters that are invalid, input only or
    // without a value are passed over, as they would have nothing to compare.
    ShaderParameterPtr floatTarget, colourTarget;
    for (const ShaderParameterPtr &p : s->parameterTable()) {
        if (!p->value() || p->hasFlag(ShaderParameter::InputOnly) || !p->isValid())
            continue;
        const int32_t type = s->parameterType(p);
        if (type == 3 && !floatTarget)
            floatTarget = p;
        if ((type == 1 || type == 2) && !colourTarget)
            colourTarget = p;
    }
    ASSERT_TRUE(floatTarget && colourTarget);
    ASSERT_NE(g->createEdge(map, s, floatTarget->name(), nullptr, -1), nullptr);
    ASSERT_NE(g->createEdge(map, s, colourTarget->name(), nullptr, -1), nullptr);
    map->parameter(QStringLiteral("default_color"))->value()->setColor(vyrColor(0.3f, 0.6f, 0.9f));
    // This call alone carries the colour along the edges; there is no push in this test.
    map->prepareCommit();
    // A float target gets one number for the colour: 0.6 is the mean of (0.3, 0.6, 0.9), and also
    // its green channel.
    EXPECT_NEAR(floatTarget->value()->toFloat(), 0.6f, 1e-6f);
    const vyrColor c = colourTarget->value()->toColor(vyrColor(0.f));
    EXPECT_FLOAT_EQ(c.g, 0.6f);
    EXPECT_FLOAT_EQ(c.b, 0.9f);
}

TEST_F(LegacyNodes, AnAlphaConsumerSwitchesToRgbaUnlessTheMappingIsMatCap)
{
    auto *map = make<KTextureMapLegacy>("__texture_map");
    KShaderNode *convert = make<KShaderNode>("edgeshader_rgba_rgb");
    ASSERT_TRUE(map && convert);
    ASSERT_NE(g->createEdge(map, convert, QStringLiteral("input"), nullptr, -1), nullptr);
    map->pushParameters();
    EXPECT_EQ(definition(map), QStringLiteral("texture_rgba"));
    map->parameter(QStringLiteral("default_color"))->value()->setColor(vyrColor(0.2f, 0.4f, 0.6f));
    map->pushParameters();
    // The colour is set with three channels, but this variant's entry has four: (0.2, 0.4, 0.6)
    // arrives with an alpha of 0.
    const vyrColor_rgba c = map->engineColor4("default_color");
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_FLOAT_EQ(c.a, 0.f);
    // The consumer of alpha is still connected, so the return to texture_rgb shows that the
    // projection outranks it.
    map->parameter(QStringLiteral("projection"))->value()->setInt(KMapping2DLegacy::MatCap);
    map->pushParameters();
    EXPECT_EQ(definition(map), QStringLiteral("texture_rgb"));
}

TEST_F(LegacyNodes, TheLegacy2DScalesAreSignedInTheEngine)
{
    auto *weave = make<K2DLegacyNode>("vyr_weave");
    ASSERT_NE(weave, nullptr);
    EXPECT_TRUE(weave->isSynced());
    EXPECT_EQ(weave->legacyMapping().projection(), KMapping2DLegacy::BoxMap);
    // The engine keeps size and flip in one signed number, and the pull splits them: -2 becomes a
    // scale of 2 with flipU set, 3 a scale of 3 with flipV clear.
    weave->setEngineFloat("uvmap_scale_u", -2.f);
    weave->setEngineFloat("uvmap_scale_v", 3.f);
    weave->pullParameters();
    EXPECT_FLOAT_EQ(weave->legacyMapping().scaleU(), 2.f);
    EXPECT_TRUE(weave->legacyMapping().flipU());
    EXPECT_FALSE(weave->legacyMapping().flipV());
    // Wiped so that the check after the push can't pass on the old value: scale 2 with the flip
    // must be written again as -2.
    weave->setEngineFloat("uvmap_scale_u", 0.f);
    weave->pushParameters();
    EXPECT_FLOAT_EQ(weave->engineFloat("uvmap_scale_u"), -2.f);
    // The vertical flip negates the engine value; the shown scale stays.
    weave->parameter(QStringLiteral("flip_vertical"))->value()->setBool(true);
    weave->pushParameters();
    EXPECT_FLOAT_EQ(weave->engineFloat("uvmap_scale_v"), -3.f);
    EXPECT_FLOAT_EQ(weave->legacyMapping().scaleV(), 3.f);
}

// Every engine-backed parameter these nodes declare, and every entry they
// move by name, is in their engine shader with a value of the same kind.
// On the fixture's unit cube (object 11, centred at (0, 0.5, 0)): each fit
// sizes its projection from the part, and a change between world-sized
// projections keeps the fit.
TEST_F(LegacyNodes, TheLegacyFitsSizeEachProjectionOnThePart)
{
    auto *weave = make<K2DLegacyNode>("vyr_weave");
    ASSERT_NE(weave, nullptr);
    KMapping2DLegacy &m = weave->legacyMapping();
    // With no part chosen there is nothing to measure, so the fit reports false.
    g->setMappingPart(-1);
    EXPECT_FALSE(m.fitToPart(-1));
    g->setMappingPart(11);
    // The aspect is 50 / 100 = 0.5, which is why the v scales expected of the planar and normal
    // fits are half their u scales.
    m.setImageSize(QSize(100, 50), false);

    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::PlanarZ));
    ASSERT_TRUE(m.fitToPart(-1));
    EXPECT_FLOAT_EQ(m.scaleU(), 1.f) << "the cube's larger edge in the plane over one repeat";
    EXPECT_FLOAT_EQ(m.scaleV(), 0.5f) << "times the image's aspect";
    EXPECT_FLOAT_EQ(m.shiftU(), -0.5f);
    const vyrVector centre = m.textureTransform().transform_pos(vyrVector(0, 0.5, 0));
    EXPECT_NEAR(centre.length(), 0.0, 1e-9) << "the part's centre is the origin";

    // A scale of 3 is one no fit of this unit cube gives, so it marks whether a change of
    // projection kept the scale or fitted anew.
    m.setScale(3.f, 3.f);
    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::BoxMap));
    EXPECT_FLOAT_EQ(m.scaleU(), 3.f) << "both world-sized: no refit";
    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::Spherical));
    EXPECT_FLOAT_EQ(m.scaleU(), 1.f) << "refitted";
    EXPECT_FLOAT_EQ(m.shiftU(), 0.f);
    EXPECT_TRUE(m.uvTransform().is_identity()) << "one repeat of size 1";

    // The cylinder along y: its length goes to v, or to u once turned past 45.
    const float length = 1.f - 1e-5f;
    m.setAngle(0.f);
    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::Cylindrical));
    EXPECT_FLOAT_EQ(m.scaleU(), 1.f);
    EXPECT_NEAR(m.scaleV(), length, 1e-6f);
    EXPECT_FLOAT_EQ(m.shiftV(), -0.5f);
    // Past 45 degrees u and v change roles. The new angle is followed by an explicit fit, after
    // which the length is in u and the full turn in v.
    m.setAngle(60.f);
    ASSERT_TRUE(m.fitToPart(-1));
    EXPECT_NEAR(m.scaleU(), length, 1e-6f);
    EXPECT_FLOAT_EQ(m.scaleV(), 1.f);
    // Fitted along x and z: that axis turns onto the cylinder's y.
    for (int axis : {0, 2}) {
        ASSERT_TRUE(m.fitToPart(axis));
        vyrVector a;
        a[axis] = 1;
        // The absolute value lets the axis point either way along y.
        EXPECT_NEAR(std::fabs(m.textureTransform().transform_dir(a).y), 1.0, 1e-9) << axis;
    }

    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::BoxMap));
    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::NormalProjection));
    ASSERT_TRUE(m.fitToPart(-1));
    // The largest extent is 1, so u is 0.5 and v is 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(m.scaleU(), 0.5f) << "half the largest extent";
    EXPECT_FLOAT_EQ(m.scaleV(), 0.25f);
    // No fitToPart call follows: the change of projection itself takes the scale from 0.5 back to
    // 1.
    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::UVCoordinates));
    EXPECT_FLOAT_EQ(m.scaleU(), 1.f);
    EXPECT_FLOAT_EQ(m.shiftU(), 0.f);
}

// The legacy tool: shaped projections get the point tool with their
// outline, the others position by click; a drag of the synced manipulator
// keeps the transform, and cancel restores transform, shift and scale.
TEST_F(LegacyNodes, TheLegacyToolMovesTheTransformAndCancelPutsItBack)
{
    auto *weave = make<K2DLegacyNode>("vyr_weave");
    ASSERT_NE(weave, nullptr);
    KMapping2DLegacy &m = weave->legacyMapping();
    g->setMappingPart(11);
    auto manipulator = std::make_shared<KManipulator>();
    auto *point = new KManipulatorPoint(manipulator.get(), nullptr);
    manipulator->setTool(KManipulator::PointTool, point);
    // A shape of -1 stands for a projection without an outline, which must not use handles.
    const struct {
        int projection;
        int shape;
    } cases[] = {{KMapping2DLegacy::BoxMap, KManipulatorPoint::BoxShape},
                 {KMapping2DLegacy::Spherical, KManipulatorPoint::SphereShape},
                 {KMapping2DLegacy::Cylindrical, KManipulatorPoint::CylinderShape},
                 {KMapping2DLegacy::PlanarX, -1},
                 {KMapping2DLegacy::UVCoordinates, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.projection);
        ASSERT_TRUE(m.setProjection(c.projection));
        // Clears the outline of the row before, so the mode checked below was set by this row's
        // controller.
        point->setMode(KManipulatorPoint::NoShape);
        // The caller owns the controller, and each row ends it with finish before it is destroyed.
        std::unique_ptr<KMoveController> tool(m.createMoveController(manipulator));
        ASSERT_NE(dynamic_cast<KLegacyController *>(tool.get()), nullptr);
        EXPECT_FALSE(tool->testFlag(KMoveController::FitsToAxis));
        EXPECT_FALSE(tool->testFlag(KMoveController::ChoosesCenter));
        EXPECT_TRUE(tool->testFlag(KMoveController::PositionsByClick));
        EXPECT_EQ(tool->testFlag(KMoveController::UsesHandles), c.shape >= 0);
        // The comparison turns to a number: mode 1 for projections without an outline, 0 for the
        // shaped ones.
        EXPECT_EQ(tool->mode(), c.shape < 0) << "every click positions";
        if (c.shape >= 0) {
            EXPECT_EQ(point->mode(), c.shape);
        }
        EXPECT_EQ(tool->centerOn(), 1);
        tool->finish(false);
    }

    ASSERT_TRUE(m.setProjection(KMapping2DLegacy::BoxMap));
    // Transform, shift and scale all get values unlike the defaults, and u a negative scale, so
    // that cancel has to bring back the flip too. They are set before the controller is made, as
    // that is the state it must return to.
    vyrMatrix placed = m.textureTransform();
    placed.rotate_deg(0, 30, 0);
    m.setTextureTransform(placed);
    m.setShift(0.25f, -0.125f);
    m.setScale(-2.f, 3.f);
    std::unique_ptr<KMoveController> tool(m.createMoveController(manipulator));
    ASSERT_NE(tool, nullptr);
    tool->syncManipulator();
    // Nothing was dragged, so reading the manipulator back must give the same matrix, up to
    // rounding.
    tool->manipulatorMoved();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.textureTransform().m[i], placed.m[i], 1e-9) << i;
    // Overwrites all three behind the controller's back, so cancel can't pass by leaving things
    // alone.
    m.setTextureTransform(vyrMatrix());
    m.setShift(0.f, 0.f);
    m.setScale(1.f, 1.f);
    tool->cancel();
    EXPECT_EQ(m.textureTransform(), placed);
    EXPECT_FLOAT_EQ(m.shiftU(), 0.25f);
    EXPECT_FLOAT_EQ(m.shiftV(), -0.125f);
    // scaleU() gives the size without its sign; only the signed value shows that the flip came
    // back.
    EXPECT_FLOAT_EQ(m.signedScaleU(), -2.f);
    EXPECT_FLOAT_EQ(m.scaleV(), 3.f);
    tool->finish(false);
}

TEST_F(LegacyNodes, EveryEntryANodeUsesIsInItsEngineDefinition)
{
    // Entries all four variants of the image map share; they are added to each such row's own list
    // further down.
    const std::vector<std::pair<const char *, int32_t>> image = {
        {"texture", 10}, {"texture2", 10}, {"scale", 3}, {"scale_u", 3}, {"scale_v", 3}, {"dpi", 3}};
    const std::vector<std::pair<const char *, int32_t>> colour = {
        {"contrast", 3}, {"color_scale", 3}, {"modulate", 7}, {"default_color", 1}};
    const struct Case {
        const char *type;
        int variant; // 0 colour, 1 rgba, 2 bump, 3 normal map
        std::vector<std::pair<const char *, int32_t>> byName;
    } cases[] = {
        {"__texture_map", 0, colour},
        {"__texture_map", 1, {{"default_color", 2}}},
        {"__texture_map", 2, {{"bump_scale", 3}}},
        {"__texture_map", 3, {{"bump_scale", 3}}},
        {"vyr_carbon", 0, {{"uvmap_scale_u", 3}, {"uvmap_scale_v", 3}}},
        {"vyr_brushed", 0, {{"uvmap_scale_u", 3}}},
        {"vyr_weave", 0, {{"uvmap_scale_u", 3}}},
        {"vyr_lattice_circular", 0, {{"uvmap_scale_u", 3}}},
        {"vyr_lattice_polygon", 0, {{"uvmap_scale_u", 3}}},
    };
    // Indexed by a row's variant. For the 2D textures the name only appears in the trace text.
    const char *variants[] = {"texture_rgb", "texture_rgba", "texture_bumpmap_normal", "texture_normalmap_normal"};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + variants[c.variant]);
        KShaderNode *node = make<KShaderNode>(c.type);
        ASSERT_NE(node, nullptr);
        const bool legacyImage = std::string(c.type) == "__texture_map";
        // The variant is never set directly: an edge to a consumer of alpha gives 1, an edge to
        // the bump input gives 2 or 3 by the switch.
        if (legacyImage && c.variant == 1) {
            KShaderNode *convert = make<KShaderNode>("edgeshader_rgba_rgb");
            ASSERT_NE(g->createEdge(node, convert, QStringLiteral("input"), nullptr, -1), nullptr);
        } else if (legacyImage && c.variant >= 2) {
            node->parameter(QStringLiteral("is_normalmap"))->value()->setBool(c.variant == 3);
            ASSERT_NE(g->createEdge(node, surface(), QStringLiteral("bumpmap"), nullptr, -1), nullptr);
        }
        materialgraphtest::QtMessages messages;
        node->pushParameters();
        if (legacyImage) {
            // Stops here if the push chose another variant, since the entries would then be
            // checked against the wrong shader.
            ASSERT_EQ(definition(node), QString::fromLatin1(variants[c.variant]));
        }
        EXPECT_FALSE(messages.contains(QStringLiteral("Cannot find shader edit")));
        std::vector<std::pair<const char *, int32_t>> byName = c.byName;
        if (legacyImage)
            byName.insert(byName.end(), image.begin(), image.end());
        // The assertions inside return only from the helper, so this wrapper is what ends the
        // test. Colours with and without alpha count as one kind because default_color has code 1
        // in texture_rgb and 2 in texture_rgba; the codes listed by name must still match exactly.
        ASSERT_NO_FATAL_FAILURE(materialgraphtest::expectEngineEntries(node, byName, true));
    }
}

} // namespace

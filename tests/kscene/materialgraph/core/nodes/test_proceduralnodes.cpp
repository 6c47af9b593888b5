// The procedural texture nodes and their mappings on the fixture scene's
// graph: the 3D mapping's spaces, scaling and tool, the gradient's stops,
// shift units and types, the 2D node's sync, and the legacy 2D mapping's
// signed engine values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/firstgraphfixture.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/nodes/mappings/k3dmovecontroller.h"
#include "kscene/materialgraph/core/nodes/mappings/kmapping2dlegacy.h"
#include "kscene/materialgraph/core/nodes/textures/kgradientnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexture2dnode.h"
#include "kscene/materialgraph/core/qtmessages.h"
#include "rtapi/geometry/vyrmapping.h"
#include "vyrrender/scene/vyrscene.h"

using namespace vyrMaterialGraph;

namespace {

// A uniform scale about the origin. With uniform factors, products of mapping and object
// transforms can be worked out by hand, as in 2 × 3 = 6.
vyrMatrix scaling(double s)
{
    vyrMatrix m;
    m.scale(s);
    return m;
}

class ProceduralNodes : public materialgraphtest::FirstGraphFixture {
protected:
    // Creates a node by its engine type name on the fixture's graph. A failed cast is reported
    // here but null is still returned, so callers assert on the pointer before they use it.
    template <typename T> T *make(const char *type)
    {
        auto *n = dynamic_cast<T *>(g->node(g->createNodeOfType(QString::fromLatin1(type))));
        EXPECT_NE(n, nullptr) << type;
        return n;
    }
    // Names the target parameter in the descriptor before the node is created, so the new gradient
    // can take its first colour from that parameter. The result is null if the node is not a
    // gradient.
    KGradientNode *gradientFor(const QString &parameter)
    {
        ShaderNodeDescriptor d(QStringLiteral("vyr_color_gradient"));
        d.setTarget(g->surfaceNodeId(), parameter);
        return dynamic_cast<KGradientNode *>(g->node(g->createNode(d)));
    }
};

TEST_F(ProceduralNodes, TheMappingsSpaceFoldsALegacyTransformIntoTheScaleOnce)
{
    // The fold multiplies both matrix factors with the scale and divides by the scene's units per
    // metre: 2 × 3 × 1 / 100 = 0.06. With zero units the divisor becomes 1, which gives 6 instead
    // of a division by zero.
    EXPECT_NEAR(KMapping3D::foldedScale(scaling(2), scaling(3), 1.f, 100.f), 0.06f, 1e-6f);
    EXPECT_NEAR(KMapping3D::foldedScale(scaling(2), scaling(3), 1.f, 0.f), 6.f, 1e-6f) << "no unit counts as 1";

    auto *n = make<KTexture3DNode>("vyr_marble");
    ASSERT_NE(n, nullptr);
    // A second mapping on the same node that offers the scale but no Center On. That is what makes
    // it start in the Legacy space.
    KMapping3D legacy(n, KMapping3D::OfferScale);
    EXPECT_EQ(legacy.textureSpace(), KMapping3D::Legacy) << "without Center On";
    legacy.setTransform(scaling(2));
    // Values on both sides of the accepted range are ignored, and the space stays as it was.
    for (int bad : {3, -1}) {
        legacy.setTextureSpace(bad);
        EXPECT_EQ(legacy.textureSpace(), KMapping3D::Legacy) << bad;
    }
    // Leaving Legacy moves the transform's factor 2 into the scale, converted to metres, and
    // resets the transform to identity so the factor is not applied twice.
    legacy.setTextureSpace(KMapping3D::Model);
    EXPECT_EQ(legacy.textureSpace(), KMapping3D::Model);
    EXPECT_TRUE(legacy.transform().is_identity());
    // No part is picked: the object matrix is the identity.
    EXPECT_NEAR(legacy.scaleValue(), 2.f / vyr_meter_scale(n->scene()), 1e-6f);
    // The factor 5 is a marker. If the step from Model to Part folded as well, the scale would
    // grow by 5 and this transform would be lost.
    legacy.setTransform(scaling(5));
    legacy.setTextureSpace(KMapping3D::Part);
    EXPECT_NEAR(legacy.scaleValue(), 2.f / vyr_meter_scale(n->scene()), 1e-6f) << "Model to Part changes neither";
    EXPECT_EQ(legacy.transform(), scaling(5));
    // With no part picked, the object matrix falls back to identity and the extent to 1, so code
    // that multiplies or divides by them still works.
    EXPECT_TRUE(legacy.objectToTextureSpace().is_identity());
    EXPECT_FLOAT_EQ(legacy.objectExtent(), 1.f);
}

TEST_F(ProceduralNodes, ScalingAndTheToolKeepOrRestoreTheTransform)
{
    auto *n = make<KTexture3DNode>("vyr_noise");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->mapping3d().textureSpace(), KMapping3D::Model) << "a new node is centred on the model";
    EXPECT_TRUE(n->mapping3d().transform().is_identity());
    // The translation makes scaling visible in the transform: doubling turns the y offset of 2,
    // held in m[13], into 4, while the scale value goes from 0.5 to 1.
    vyrMatrix moved;
    moved.translate(1, 2, 3);
    n->mapping3d().setTransform(moved);
    n->mapping3d().setScaleValue(0.5f);
    EXPECT_TRUE(n->mapping3d().scale(2.f));
    EXPECT_DOUBLE_EQ(n->mapping3d().transform().m[13], 4.0);
    EXPECT_FLOAT_EQ(n->mapping3d().scaleValue(), 1.f);
    // A mapping that does not offer a scale refuses the call and returns false.
    KMapping3D noScale(n, KMapping3D::OfferCenterOn);
    EXPECT_FALSE(noScale.scale(2.f));

    // The move controller is created for a manipulator that already has its point tool. The
    // controller is declared later, so it is destroyed before this reference to the manipulator
    // goes.
    auto manipulator = std::make_shared<KManipulator>();
    manipulator->setTool(KManipulator::PointTool, new KManipulatorPoint(manipulator.get(), nullptr));
    std::unique_ptr<KMoveController> tool(n->mapping3d().createMoveController(manipulator));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(dynamic_cast<K3DMoveCtrlLegacy *>(tool.get()), nullptr);
    EXPECT_TRUE(tool->testFlag(KMoveController::ChoosesCenter));
    // The transform is changed directly on the mapping, not through the tool. Cancelling must
    // still return to the state held when the tool was created.
    const vyrMatrix started = n->mapping3d().transform();
    n->mapping3d().setTransform(scaling(7));
    tool->cancel();
    EXPECT_EQ(n->mapping3d().transform(), started);

    // The same node gives the legacy controller when the mapping has no Center On, so the choice
    // depends on what the mapping offers and not on the node type.
    KMapping3D legacy(n, KMapping3D::OfferScale);
    std::unique_ptr<KMoveController> legacyTool(legacy.createMoveController(manipulator));
    EXPECT_NE(dynamic_cast<K3DMoveCtrlLegacy *>(legacyTool.get()), nullptr);
    EXPECT_TRUE(legacyTool->testFlag(KMoveController::OffersLegacyCenter));
}

// Through the texture tool: a legacy mapping scaled by 2 on a part whose
// object-to-texture matrix scales by 3, scale 1, in a scene of 100 units a
// metre. The tool's centre moved onto the model folds it all into scale
// 0.06 and an identity transform; cancelling the tool puts back the
// legacy mapping it started with.
TEST_F(ProceduralNodes, TheToolMovesALegacyMappingOntoTheModelAndCancelPutsItBack)
{
    auto *n = make<KTexture3DNode>("vyr_marble");
    ASSERT_NE(n, nullptr);
    KMapping3D &m = n->mapping3d();
    // Picking a part gives the mapping a real object, so the object-to-texture matrix is no longer
    // the identity fallback.
    g->setMappingPart(11);
    vyrObject *part = n->mappingObject();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->transform, nullptr);
    // The scene's own transform and unit scale are edited in place below, so both are copied first
    // and written back at the end.
    const vyrObject_transform placed = *part->transform;
    vyrScene_options *options = vyr_scene_options(n->scene());
    ASSERT_NE(options, nullptr);
    const float unitsPerMetre = options->meter_scale;
    // The two matrices are kept as inverses of each other. The factor 3 of world_to_object is the
    // one that shows up in the object-to-texture matrix.
    part->transform->world_to_object = scaling(3);
    part->transform->object_to_world = scaling(1.0 / 3.0);
    options->meter_scale = 100.f;

    // The space is set first. Changing the space can rewrite the transform and the scale, so the
    // values set after it are the ones the tool starts from.
    m.setTextureSpace(KMapping3D::Legacy);
    m.setTransform(scaling(2));
    m.setScaleValue(1.f);
    EXPECT_NEAR(m.objectToTextureSpace().largest_scale_factor(), 3.0, 1e-9);
    auto manipulator = std::make_shared<KManipulator>();
    manipulator->setTool(KManipulator::PointTool, new KManipulatorPoint(manipulator.get(), nullptr));
    std::unique_ptr<KMoveController> tool(m.createMoveController(manipulator));
    ASSERT_NE(dynamic_cast<K3DMoveCtrlLegacy *>(tool.get()), nullptr);

    // The fold is 2 × 3 × 1 / 100 = 0.06, with the transform left at identity.
    tool->setCenterOn(KMapping3D::Model);
    EXPECT_EQ(tool->centerOn(), KMapping3D::Model);
    EXPECT_NEAR(m.scaleValue(), 0.06f, 1e-6f);
    EXPECT_TRUE(m.transform().is_identity());
    // Cancel has to restore space, transform and scale together. If putting them back ran the fold
    // again, the scale would not return to 1.
    tool->cancel();
    EXPECT_EQ(m.textureSpace(), KMapping3D::Legacy);
    EXPECT_EQ(m.transform(), scaling(2));
    EXPECT_FLOAT_EQ(m.scaleValue(), 1.f) << "not folded twice";

    *part->transform = placed;
    options->meter_scale = unitsPerMetre;
}

TEST_F(ProceduralNodes, AGradientStartsFromTheColourItFeedsOrWhiteToBlack)
{
    // The colour is set before the gradient is created, because the stops are expected to start
    // from the value held at that moment.
    g->surfaceNode()->parameter(QStringLiteral("diffuse"))->value()->setColor(vyrColor(0.2f, 0.4f, 0.6f));
    KGradientNode *coloured = gradientFor(QStringLiteral("diffuse"));
    ASSERT_NE(coloured, nullptr);
    const auto &stops = coloured->gradient().stops();
    ASSERT_EQ(stops.size(), 2u);
    // Each row is a location followed by red, green and blue. The second stop is the complement of
    // the first: 1 - 0.2 = 0.8, 1 - 0.4 = 0.6 and 1 - 0.6 = 0.4.
    const double want[2][4] = {{0, 0.2, 0.4, 0.6}, {1, 0.8, 0.6, 0.4}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(stops[size_t(i)].location, want[i][0]);
        EXPECT_NEAR(stops[size_t(i)].color.redF(), want[i][1], 1e-3);
        EXPECT_NEAR(stops[size_t(i)].color.greenF(), want[i][2], 1e-3);
        EXPECT_NEAR(stops[size_t(i)].color.blueF(), want[i][3], 1e-3);
    }
    EXPECT_FLOAT_EQ(coloured->shift(), -0.5f);

    // Created without a target, the gradient has no colour to start from and runs from white to
    // black.
    auto *plain = make<KGradientNode>("vyr_color_gradient");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->gradient().stops().size(), 2u);
    EXPECT_EQ(plain->gradient().stops()[0].color, QColor(Qt::white));
    EXPECT_EQ(plain->gradient().stops()[1].color, QColor(Qt::black));

    // The stops reach the engine and come back.
    plain->pushParameters();
    // The node's stops are cleared between push and pull, so the two counted afterwards can only
    // have come from the engine.
    plain->gradient().clearStops();
    plain->pullParameters();
    EXPECT_EQ(plain->gradient().colorStopCount(), 2);
}

TEST_F(ProceduralNodes, TheGradientsShiftKeepsItsMeaningAcrossTypes)
{
    auto *n = make<KGradientNode>("vyr_color_gradient");
    ASSERT_NE(n, nullptr);
    n->setShift(0.25f);
    // An angular shift is shown in degrees, with 180 for a full unit: 0.25 × 180 = 45. The engine
    // still receives 0.25, so a push has to convert it back.
    n->changeGradientType(KGradientNode::Angular);
    EXPECT_FLOAT_EQ(n->shift(), 45.f);
    n->pushParameters();
    EXPECT_FLOAT_EQ(n->engineFloat("shift"), 0.25f);
    EXPECT_EQ(n->engineInt("gradient_type"), 4);
    EXPECT_FALSE(n->usesLengthUnits());
    // Going back divides by 180 again, so 45 becomes 0.25 and the pushed value is the same as
    // before.
    n->changeGradientType(KGradientNode::Planar);
    EXPECT_FLOAT_EQ(n->shift(), 0.25f);
    n->pushParameters();
    EXPECT_FLOAT_EQ(n->engineFloat("shift"), 0.25f);
    n->changeGradientType(KGradientNode::Spherical);
    EXPECT_TRUE(n->usesLengthUnits());

    // Both numbers are unknown types. The last valid type, Spherical, stays, and a fresh message
    // log in each pass lets exactly one warning be counted per value.
    for (int bad : {0, 10}) {
        materialgraphtest::QtMessages log;
        n->parameter(QStringLiteral("gradient_type"))->value()->setInt(bad);
        EXPECT_EQ(n->gradientType(), KGradientNode::Spherical) << bad;
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Unknown gradient type")), 1) << bad;
    }
    // Anything connected to Map makes it the Map type at the next push.
    const NodeId noise = g->createNodeOfType(QStringLiteral("vyr_noise"));
    ASSERT_TRUE(g->connect(noise, n->id(), QStringLiteral("map"), -1).isValid());
    n->pushParameters();
    EXPECT_EQ(n->gradientType(), KGradientNode::Map);
}

TEST_F(ProceduralNodes, A2DNodeSyncsOnlyWithItsOwnType)
{
    auto *brushed = make<KTexture2DNode>("vyr_brushed2");
    auto *weave = make<KTexture2DNode>("vyr_weave2");
    auto *other = make<KTexture2DNode>("vyr_brushed2");
    ASSERT_TRUE(brushed && weave && other);
    // The size 3 marks the weave. A refused sync must leave none of it in the brushed node, so the
    // width is checked as well as the return value.
    weave->mapping2d().setSize(3.f, 3.f);
    EXPECT_FALSE(brushed->syncFrom(weave));
    EXPECT_NE(brushed->mapping2d().width(), 3.f);
    other->mapping2d().setSize(2.f, 4.f);
    EXPECT_TRUE(brushed->syncFrom(other));
    EXPECT_FLOAT_EQ(brushed->mapping2d().height(), 4.f);
    // The plain mapping type is served by the same node class as the textures.
    EXPECT_NE(make<KTexture2DNode>("mapping2d"), nullptr);
}

TEST_F(ProceduralNodes, TheLegacyMappingCarriesItsSignsAndKeepsItsFactorsFinite)
{
    KMapping2DLegacy m(g->surfaceNode(), true);
    EXPECT_FLOAT_EQ(m.scaleU(), 1.f);
    EXPECT_FLOAT_EQ(m.scaleV(), 1.f);
    EXPECT_FLOAT_EQ(m.shiftU(), -0.5f);
    EXPECT_FLOAT_EQ(m.shiftV(), -0.5f);
    EXPECT_EQ(m.projection(), KMapping2DLegacy::BoxMap);
    EXPECT_FALSE(m.useDpi());
    EXPECT_FLOAT_EQ(m.dpi(), 72.f);
    // The sign of the engine's dpi value tells whether DPI sizing is on: -72 means 72 dpi, not in
    // use. Setting -150 therefore changes the resolution but leaves the sizing off.
    EXPECT_FLOAT_EQ(m.signedDpi(), -72.f);
    EXPECT_EQ(m.imageSize(), QSize(1, 1));
    m.setDpi(-150.f);
    EXPECT_FLOAT_EQ(m.dpi(), 150.f);
    EXPECT_FALSE(m.useDpi());
    // The sign of a scale carries the flip. The value -2 is read as scale 2 with flipU set, and
    // signedScaleU() joins them again for the engine.
    m.setScale(-2.f, 3.f);
    EXPECT_TRUE(m.flipU());
    EXPECT_FALSE(m.flipV());
    EXPECT_FLOAT_EQ(m.scaleU(), 2.f);
    EXPECT_FLOAT_EQ(m.scaleV(), 3.f);
    EXPECT_FLOAT_EQ(m.signedScaleU(), -2.f);
    EXPECT_FALSE(m.setProjection(12));
    // A locked mapping refuses a different projection but accepts the one it already has, so
    // setting the same value again is not an error.
    m.setProjectionLocked(true);
    EXPECT_FALSE(m.setProjection(KMapping2DLegacy::Spherical));
    EXPECT_TRUE(m.setProjection(KMapping2DLegacy::BoxMap));

    // The square size gives a known aspect to start from. Halving the image's height then halves
    // the scale in V, from 3 to 3 × 50 / 100 = 1.5.
    m.setImageSize(QSize(100, 100), false);
    m.setImageSize(QSize(100, 50), true);
    EXPECT_FLOAT_EQ(m.scaleV(), 1.5f) << "the height follows the image's aspect";

    // A zero scale, and DPI sizing at 0 dpi, give finite factors.
    struct Case {
        float scaleU, dpi;
    } cases[] = {{0.f, -72.f}, {1.f, 0.f}, {0.f, 0.f}};
    for (const Case &c : cases) {
        m.setScale(c.scaleU, 1.f);
        m.setDpi(c.dpi);
        // Zero has no sign to carry the DPI switch, so it is reached from a positive value here
        // and not from the negative one an earlier step left behind.
        if (c.dpi == 0.f) {
            m.setDpi(1.f);
            m.setDpi(0.f);
        }
        const vyrMatrix uv = m.uvMatrix();
        for (double v : uv.m)
            EXPECT_TRUE(std::isfinite(v)) << c.scaleU << " " << c.dpi;
        EXPECT_TRUE(std::isfinite(m.repeatSize()));
    }
    // The manager's default is set before the mapping is built. The new mapping then starts with
    // UV coordinates and a shift of 0 where the first one had -0.5.
    manager->setUvMappingDefault(true);
    KMapping2DLegacy uvDefault(g->surfaceNode(), false);
    EXPECT_EQ(uvDefault.projection(), KMapping2DLegacy::UVCoordinates);
    EXPECT_FLOAT_EQ(uvDefault.shiftU(), 0.f);
}

} // namespace

// The move controllers: which clicks position a texture, that a position
// commits at once and refreshes once, that a controller ends once, that
// only its own node's changes re-sync it, that the 2D controllers put
// everything back on cancel, and that a use of the tool is one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorbox.h"
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "kscene/materialgraph/core/graph/kmapping.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/manager/kmovecontroller.h"
#include "kscene/materialgraph/core/mapping/k2dmovecontrollers.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/mapped2dnode.h"
#include "kscene/materialgraph/core/qtmessages.h"

using namespace vyrMaterialGraph;
using materialgraphtest::Mapped2DNode;

namespace {

class CountingMapping : public KMapping {
public:
    explicit CountingMapping(KShaderNode *node) : KMapping(node) {}
    bool positionAt(int, int) override
    {
        ++positions;
        return moves;
    }
    bool reset() override { return true; }
    KMoveController *createMoveController(std::shared_ptr<KManipulator>) override { return nullptr; }
    int positions = 0;
    bool moves = true;
};

// Counts what the base class asks of a controller and changes nothing itself, so the counts show
// the base class's decisions alone. alternativeClick answers true, which the base passes on as an
// accepted click.
class CountingController : public KMoveController {
public:
    CountingController(std::shared_ptr<KManipulator> m, KMapping *mapping) : KMoveController(std::move(m), mapping) {}
    void syncManipulator() override { ++syncs; }
    void accept() override { ++accepts; }
    void cancel() override { ++cancels; }
    void manipulatorMoved() override {}
    bool alternativeClick(int, int, Qt::KeyboardModifiers) override
    {
        ++alternatives;
        return true;
    }
    int syncs = 0, accepts = 0, cancels = 0, alternatives = 0;
};

// Fills the four tool slots the 2D projections choose between. Each test makes a fresh
// manipulator, so enabled tools and pivots do not leak from one case to the next.
std::shared_ptr<KManipulator> textureManipulator()
{
    auto m = std::make_shared<KManipulator>();
    m->setTool(KManipulator::PlanarTool, new KManipulatorPlanar(m.get(), nullptr));
    m->setTool(KManipulator::CylinderTool, new KManipulatorCylinder(m.get(), nullptr));
    m->setTool(KManipulator::PointTool, new KManipulatorPoint(m.get(), nullptr));
    m->setTool(KManipulator::BoxTool, new KManipulatorBox(m.get(), nullptr));
    return m;
}

class MoveControllers : public materialgraphtest::GraphEngineFixture {};

TEST_F(MoveControllers, ControlClicksPositionAndTheFullChordGoesToTheAlternative)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool mode;
        int positions, alternatives;
        bool accepted;
    };
    // Control alone positions, and adding Shift switches that off. Control, Shift and Alt together
    // go to the alternative click. Without modifiers a click counts only in position mode.
    const Case cases[] = {
        {Qt::ControlModifier, false, 1, 0, true},
        {Qt::ControlModifier | Qt::ShiftModifier, false, 0, 0, false},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false, 0, 1, true},
        {Qt::NoModifier, false, 0, 0, false},
        {Qt::NoModifier, true, 1, 0, true},
    };
    KShaderNode *node = graph(0)->surfaceNode();
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.modifiers) + (c.mode ? 1 : 0));
        std::shared_ptr<KManipulator> manipulator = textureManipulator();
        CountingMapping mapping(node);
        CountingController controller(manipulator, &mapping);
        controller.setMode(c.mode);
        // Taken after setMode, so that only refreshes caused by the click are counted.
        const int syncsBefore = controller.syncs;
        bool accepted = false;
        // The signal passes accepted by reference. With a direct connection the answer stands in
        // it as soon as emit returns.
        emit manipulator->imageClicked(5, 7, c.modifiers, accepted);
        EXPECT_EQ(mapping.positions, c.positions);
        EXPECT_EQ(controller.alternatives, c.alternatives);
        EXPECT_EQ(accepted, c.accepted);
        // A position refreshes once (its own commit's node change does not).
        EXPECT_EQ(controller.syncs - syncsBefore, c.positions);
    }
}

TEST_F(MoveControllers, APositionThatMovesNothingIsNotConsumed)
{
    std::shared_ptr<KManipulator> manipulator = textureManipulator();
    CountingMapping mapping(graph(0)->surfaceNode());
    // Lets positionAt answer false, as for a click that finds nothing to place.
    mapping.moves = false;
    CountingController controller(manipulator, &mapping);
    bool accepted = false;
    emit manipulator->imageClicked(1, 1, Qt::ControlModifier, accepted);
    // The mapping was asked, but its false answer leaves the click unaccepted, so others may still
    // use it, and causes no refresh.
    EXPECT_EQ(mapping.positions, 1);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(controller.syncs, 0);
}

TEST_F(MoveControllers, OnlyTheMappedNodesChangesResyncTheManipulator)
{
    KShaderGraph *g = graph(2);
    KShaderNode *surface = g->surfaceNode();
    // Graph 2 has a texture behind its diffuse input, which gives two different nodes in one graph
    // to tell apart.
    KShaderNode *texture = surface->inputNode(QStringLiteral("diffuse"));
    ASSERT_NE(texture, nullptr);
    CountingMapping mapping(texture);
    CountingController controller(textureManipulator(), &mapping);
    emit g->nodeChanged(surface->id());
    EXPECT_EQ(controller.syncs, 0);
    // An invalid id names no single node and counts as a change to any of them, so the controller
    // refreshes.
    emit g->nodeChanged(NodeId());
    EXPECT_EQ(controller.syncs, 1);
    emit g->nodeChanged(texture->id());
    EXPECT_EQ(controller.syncs, 2);
}

TEST_F(MoveControllers, AControllerEndsOnceAndRefusesOptionBitsPastFour)
{
    std::shared_ptr<KManipulator> manipulator = textureManipulator();
    // A mapping without a node is enough here; ending a controller must not depend on one.
    CountingMapping mapping(nullptr);
    CountingController controller(manipulator, &mapping);
    int done = 0;
    QObject::connect(&controller, &KMoveController::done, [&done] { ++done; });
    emit manipulator->done();
    emit manipulator->done();
    emit manipulator->cancel();
    // After the first done(), the repeated done, the cancel and the direct finish(false) are all
    // ignored. One accept, no cancel and one done signal remain.
    controller.finish(false);
    EXPECT_EQ(controller.accepts, 1);
    EXPECT_EQ(controller.cancels, 0);
    EXPECT_EQ(done, 1);
    // A finished controller goes on reporting busy, so this flag cannot be used to ask whether it
    // has ended.
    EXPECT_TRUE(controller.isBusy());

    materialgraphtest::QtMessages messages;
    // Valid bits run from 0 to 4. Numbers outside that range set nothing and give one warning
    // each.
    controller.setFlag(5, true);
    controller.setFlag(-1, true);
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("no option bit")), 2);
    EXPECT_FALSE(controller.testFlag(5));
    controller.setFlag(KMoveController::OffersLegacyCenter, true);
    // OffersLegacyCenter is bit 4, the highest one allowed, so it tests the upper edge of the
    // range.
    EXPECT_TRUE(controller.testFlag(4));
}

// ---- the 2D controllers

class MoveControllers2D : public materialgraphtest::GraphEngineFixture {
protected:
    const char *sceneFile() const override { return "scenes/boxes.qsn"; }
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the code below would go on with a manager that may not exist.
        if (HasFatalFailure())
            return;
        node = Mapped2DNode::make(manager->graphOf(vyr::MaterialId(0), 11), QStringLiteral("__texture"),
                                  KMapping2D::OfferRepeat);
        ASSERT_NE(node, nullptr);
    }
    Mapped2DNode *node = nullptr;
};

TEST_F(MoveControllers2D, EachProjectionGetsItsToolAndOptions)
{
    struct Case {
        int projection;
        int tool;
        bool mode;
        bool handles;
    };
    // A tool of -1 equals none of the ids checked below, so UV and Camera must leave all four
    // tools disabled. They start in position mode, having no handles to drag.
    const Case cases[] = {
        {KMapping2D::Planar, KManipulator::PlanarTool, true, true},
        {KMapping2D::Box, KManipulator::BoxTool, false, true},
        {KMapping2D::Cylinder, KManipulator::CylinderTool, false, true},
        {KMapping2D::Sphere, KManipulator::PointTool, false, true},
        {KMapping2D::UV, -1, true, false},
        {KMapping2D::Camera, -1, true, false},
    };
    KMapping2D &m = node->mapping2d();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projection);
        m.setProjection(c.projection);
        std::shared_ptr<KManipulator> manipulator = textureManipulator();
        std::unique_ptr<KMoveController> controller(m.createMoveController(manipulator));
        ASSERT_NE(controller, nullptr);
        for (int id : {0, 4, 5, 6})
            EXPECT_EQ(manipulator->tool(id)->isEnabled(), id == c.tool) << id;
        EXPECT_EQ(controller->mode(), c.mode);
        EXPECT_EQ(controller->testFlag(KMoveController::UsesHandles), c.handles);
        // Fitting to an axis is offered exactly where handles are used, so both flags share one
        // column.
        EXPECT_EQ(controller->testFlag(KMoveController::FitsToAxis), c.handles);
        EXPECT_TRUE(controller->testFlag(KMoveController::PositionsByClick));
        EXPECT_FALSE(controller->testFlag(KMoveController::OffersLegacyCenter));
    }
}

TEST_F(MoveControllers2D, CancellingAPlanarDragRestoresEverythingExactly)
{
    KMapping2D &m = node->mapping2d();
    m.setProjection(KMapping2D::Planar);
    ASSERT_TRUE(m.setSize(0.75f, 0.3f));
    // The lock starts off, so the drag that turns it on leaves something for cancel to undo.
    m.setLockAspect(false);
    const vyrMatrix start = vyr_matrix_rotation_deg(10, 20, 30).translate(0.1, 0.2, 0.3);
    m.setTransform(start);

    std::shared_ptr<KManipulator> manipulator = textureManipulator();
    std::unique_ptr<KMoveController> controller(m.createMoveController(manipulator));
    auto *planar = dynamic_cast<KManipulatorPlanar *>(manipulator->tool(KManipulator::PlanarTool));
    ASSERT_NE(planar, nullptr);
    // Creating the controller has already copied the mapping's size into the tool; no signal was
    // needed.
    EXPECT_FLOAT_EQ(planar->width(), 0.75f);
    EXPECT_FLOAT_EQ(planar->height(), 0.3f);

    // A drag: the handles resize, the lock turns on, the frame moves.
    planar->setSize(2.f, 1.5f);
    planar->setLockAspect(true);
    manipulator->setPivot(vyrVector(1, 2, 3));
    // Setting size, lock and pivot changes the manipulator's side. The mapping takes all three
    // over when updated() is sent.
    emit manipulator->updated();
    EXPECT_FLOAT_EQ(m.width(), 2.f);
    EXPECT_FLOAT_EQ(m.height(), 1.5f);
    EXPECT_TRUE(m.lockAspect());
    EXPECT_NE(m.transform(), start);

    emit manipulator->cancel();
    EXPECT_EQ(m.transform(), start);
    // Compared with EXPECT_EQ and not EXPECT_FLOAT_EQ: cancel must put back the saved values
    // themselves, without rounding from a reverse calculation.
    EXPECT_EQ(m.width(), 0.75f);
    EXPECT_EQ(m.height(), 0.3f);
    EXPECT_FALSE(m.lockAspect());
    EXPECT_EQ(m.textureSpace(), KMapping2D::ModelSpace);
}

// A Ctrl+click on the part places the box and the mesh coordinates by
// their shift, which the engine answers for the hit; cancel takes it back.
TEST_F(MoveControllers2D, CancellingPutsBackTheShiftAClickPlaced)
{
    KMapping2D &m = node->mapping2d();
    KShaderNode::MappingFrame box;
    ASSERT_TRUE(node->mappingObjectCenter(box));
    double px = -1, py = -1;
    // Projects the part's centre to a pixel, so that the click below lands on the part from the
    // scene's own camera.
    ASSERT_TRUE(node->pixelLocation(vyrVector(box.centre[0], box.centre[1], box.centre[2]), px, py));
    for (int projection : {KMapping2D::Box, KMapping2D::UV}) {
        SCOPED_TRACE(projection);
        m.setProjection(projection);
        // Starts far from what a hit on the part gives. The sum of the shifts is 90 here and must
        // fall below 10 after the click, which tells a placed shift from an untouched one.
        m.setShift(40.f, 50.f);
        std::shared_ptr<KManipulator> manipulator = textureManipulator();
        std::unique_ptr<KMoveController> controller(m.createMoveController(manipulator));
        bool accepted = false;
        emit manipulator->imageClicked(int(px), int(py), Qt::ControlModifier, accepted);
        ASSERT_TRUE(accepted) << "the click hit the part";
        EXPECT_LT(std::fabs(m.shiftU()) + std::fabs(m.shiftV()), 10.f) << "placed at the hit";
        emit manipulator->cancel();
        EXPECT_EQ(m.shiftU(), 40.f);
        EXPECT_EQ(m.shiftV(), 50.f);
    }
}

TEST_F(MoveControllers2D, FittingLeavesPositionModeAndCentreOnSwitchesTheSpace)
{
    KMapping2D &m = node->mapping2d();
    m.setProjection(KMapping2D::Planar);
    std::shared_ptr<KManipulator> manipulator = textureManipulator();
    std::unique_ptr<KMoveController> controller(m.createMoveController(manipulator));
    ASSERT_TRUE(controller->mode());
    // Fitting box 0 to axis 0 gives a size of 3 by 2 and ends position mode, so the next plain
    // click no longer moves the texture.
    controller->fitToAxis(0);
    EXPECT_FALSE(controller->mode());
    EXPECT_FLOAT_EQ(m.width(), 3.f);
    EXPECT_FLOAT_EQ(m.height(), 2.f);
    controller->setCenterOn(KMapping2D::PartSpace);
    EXPECT_EQ(controller->centerOn(), KMapping2D::PartSpace);
    emit manipulator->cancel();
    // The texture space chosen through setCenterOn belongs to the state that cancel restores.
    EXPECT_EQ(m.textureSpace(), KMapping2D::ModelSpace);
}

// The moves of one use of the tool (each committed at once) are one step of
// the history: undo puts the mapping back where the tool found it. A second
// use is a step of its own.
TEST_F(MoveControllers2D, TheMovesOfOneUseOfTheToolAreOneUndoStep)
{
    KShaderGraph *g = node->graph();
    // A node of its own is linked into the surface here, because the fixture's node is connected
    // to nothing.
    const NodeId texture = g->createNodeOfType(QStringLiteral("__texture"));
    ASSERT_TRUE(g->connect(texture, g->surfaceNodeId(), QStringLiteral("diffuse"), -1).isValid());
    auto *m = dynamic_cast<KMapping2D *>(g->findNode(texture)->mapping());
    ASSERT_NE(m, nullptr);
    m->setProjection(KMapping2D::Box);
    const vyrMatrix start = vyr_matrix_rotation_deg(0, 30, 0).translate(0.1, 0.2, 0.3);
    m->setTransform(start);
    // Committing the setup and then clearing the stack makes the counts below cover the tool's
    // moves alone.
    ASSERT_TRUE(g->commitGraph(false));
    stack.clear();

    std::shared_ptr<KManipulator> manipulator = textureManipulator();
    auto controller = std::unique_ptr<KMoveController>(m->createMoveController(manipulator));
    for (const vyrVector &pivot : {vyrVector(1, 0, 0), vyrVector(2, 0, 0), vyrVector(2, 1, 0)}) {
        manipulator->setPivot(pivot);
        emit manipulator->updated();
    }
    const vyrMatrix moved = m->transform();
    EXPECT_NE(moved, start);
    // Each updated() commits, but the commits of one controller merge into the step its first move
    // opened.
    EXPECT_EQ(stack.count(), 1) << "three moves, one step";
    // Done; the manager then deletes the finished controller.
    emit manipulator->done();
    // The first controller has to be gone before the second is made, as both would answer the same
    // manipulator's signals.
    controller.reset();

    auto again = std::unique_ptr<KMoveController>(m->createMoveController(manipulator));
    manipulator->setPivot(vyrVector(3, 1, 0));
    emit manipulator->updated();
    // The new controller's move must not merge into the earlier step, although node and
    // manipulator are the same.
    EXPECT_EQ(stack.count(), 2) << "another use of the tool";
    emit manipulator->done();
    again.reset();

    // The mapping keeps its matrix in single precision.
    const auto near = [](const vyrMatrix &a, const vyrMatrix &b) {
        // All 16 entries are compared within 1e-5, wide enough for the rounding of values such as
        // 0.1 to float, and far below the whole units the pivots move by.
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m[i] - b.m[i]) > 1e-5)
                return false;
        return true;
    };
    // Shows first that the tolerance can tell the two uses apart; otherwise the checks after each
    // undo would prove nothing.
    EXPECT_FALSE(near(m->transform(), moved));
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(near(m->transform(), moved));
    // The second undo takes back the three moves of the first use together and skips the positions
    // in between.
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(near(m->transform(), start));
}

} // namespace

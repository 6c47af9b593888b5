// The manipulator's routing of presses, drags and image clicks, its frame
// and its activation, without a GL view.
#include <gtest/gtest.h>

#include "kscene/manipulators/picking/kenginerayprovider.h"
#include "kscene/manipulators/overlays/kgloverlay.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/manipulators/handles/kmanipulatorfactory.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "kscene/manipulators/handles/kmanipulatortool.h"
#include "manipulatortestscene.h"
#include "support/qtapp.h"
#include "support/testsupport.h"

#include <QtGui/QFocusEvent>
#include <QtTest/QSignalSpy>

#include <cmath>
#include <vector>

namespace {

// A shape tool whose press answer is set by the test; records the calls.
class ScriptedTool : public KManipulatorTool {
public:
    // The tool enables itself because the manipulator passes over disabled tools, as the hover
    // check in the first test shows.
    ScriptedTool(KManipulator *m, bool grabs, std::vector<int> *log, int tag)
        : KManipulatorTool(m, nullptr), grabs_(grabs), log_(log), tag_(tag)
    {
        setEnabled(true);
    }
    // The tag is logged before the answer, so the log shows the tools that refused as well as the
    // one that grabbed.
    bool press(const QPoint &, Qt::MouseButtons, Qt::KeyboardModifiers) override
    {
        log_->push_back(tag_);
        return grabs_;
    }
    bool drag(const QPoint &, Qt::MouseButtons, Qt::KeyboardModifiers) override { return ++drags, true; }
    // Answers false, unlike drag, so a test can see that the manipulator returns the tool's own
    // answer.
    bool release() override { return ++releases, false; }
    void hover(const QPoint &) override { ++hovers; }
    // Drawing is logged as 100 + tag, so 102 is a draw by tool 2 and cannot be taken for a press.
    void draw(void *, bool) override { log_->push_back(100 + tag_); }
    Bounds bounds() override { return {}; }
    int drags = 0, releases = 0, hovers = 0;

protected:
    void resetChannels() override {}

private:
    bool grabs_;
    std::vector<int> *log_;
    int tag_;
};

class TestFactory : public KManipulatorFactory {
public:
    TestFactory() : KManipulatorFactory(&context) {}
    IRayProvider *rayProvider() override { return &rays; }
    KGraphicsScene *graphicsScene() override { return &scene; }
    // Members are destroyed in reverse order, so the context outlives the scene and the
    // controllers that the scene holds.
    KImageClickContext context;
    KEngineRayProvider rays;
    PlainToolScene scene;
};

// A host without a graphics scene: it is handed its manipulators.
class SceneLessFactory : public KManipulatorFactory {
public:
    SceneLessFactory() : KManipulatorFactory(&context) {}
    IRayProvider *rayProvider() override { return &rays; }
    KGraphicsScene *graphicsScene() override { return nullptr; }
    // Only raw pointers are recorded, for comparison; the list does not keep a manipulator alive.
    void adoptRenderTool(const std::shared_ptr<KManipulator> &tool) override { adopted.push_back(tool.get()); }
    void releaseRenderTool(const std::shared_ptr<KManipulator> &tool) override { released.push_back(tool.get()); }
    KImageClickContext context;
    KEngineRayProvider rays;
    std::vector<KManipulator *> adopted, released;
};

class Manipulator : public ::testing::Test {
protected:
    // The application must exist before a test body creates a manipulator, a scene or a panel, and
    // SetUp runs ahead of the body.
    void SetUp() override { testsupport::widgetApp(); }

    // A manipulator with two scripted tools: id 1 misses, id 2 grabs.
    void addTools(KManipulator &m, bool secondGrabs = true)
    {
        first = new ScriptedTool(&m, false, &log, 1);
        second = new ScriptedTool(&m, secondGrabs, &log, 2);
        // The tools are registered in reverse order on purpose: a log of 1, 2 then proves that ids
        // decide and not the order of insertion.
        m.setTool(2, second);
        m.setTool(1, first);
    }

    std::vector<int> log;
    ScriptedTool *first = nullptr;
    ScriptedTool *second = nullptr;
};

// Combines a turn of 30 degrees with a shift, so the matrix differs clearly from its inverse and a
// mix-up of the two would be noticed.
vyrMatrix rotatedMoved()
{
    vyrMatrix m;
    m.rotate_deg(0, 0, 30);
    m.translate(1, 2, 3);
    return m;
}

void expectNear(const vyrMatrix &a, const vyrMatrix &b, double tolerance = 1e-9)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

} // namespace

TEST_F(Manipulator, PressGoesToTheFirstToolThatGrabsInIdOrder)
{
    KManipulator m;
    addTools(m);
    QSignalSpy started(&m, &KManipulator::moveStarted);
    QSignalSpy ended(&m, &KManipulator::moveEnded);
    // Tool 1 refuses, tool 2 grabs. From then on the drag belongs to tool 2 until the release.
    EXPECT_TRUE(m.mousePressEvent({5, 5}, Qt::LeftButton, Qt::NoModifier));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(m.dragState(), KManipulator::ToolDrag);
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(m.mouseMoveEvent({6, 6}, Qt::LeftButton, Qt::NoModifier));
    EXPECT_EQ(second->drags, 1);
    EXPECT_EQ(first->drags, 0);
    // The false from the tool does not hold up the end of the drag: moveEnded is still emitted and
    // the state goes back to NoDrag.
    EXPECT_FALSE(m.mouseReleaseEvent({6, 6}, Qt::LeftButton, Qt::NoModifier)) << "the tool's answer";
    EXPECT_EQ(second->releases, 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(m.dragState(), KManipulator::NoDrag);

    // No drag: moves hover every enabled tool.
    first->setEnabled(false);
    // Hovering consumes nothing, so the move is reported as unhandled although tool 2 saw it.
    EXPECT_FALSE(m.mouseMoveEvent({7, 7}, Qt::NoButton, Qt::NoModifier));
    EXPECT_EQ(first->hovers, 0);
    EXPECT_EQ(second->hovers, 1);
}

TEST_F(Manipulator, ControlAloneTriesTheImageClickFirst)
{
    KManipulator m;
    addTools(m);
    bool accept = true;
    std::vector<QPoint> clicks;
    // The last argument is a reference through which the slot answers, so the slot has to run
    // directly within the emit.
    QObject::connect(&m, &KManipulator::imageClicked, [&](int x, int y, Qt::KeyboardModifiers, bool &accepted) {
        clicks.push_back({x, y});
        accepted = accept;
    });
    EXPECT_TRUE(m.mousePressEvent({5, 5}, Qt::LeftButton, Qt::ControlModifier));
    EXPECT_TRUE(log.empty()) << "an accepted click leaves the tools alone";
    EXPECT_EQ(m.dragState(), KManipulator::ImageClickDrag);
    // While an image click is held, each move sends another click, which makes two so far.
    EXPECT_TRUE(m.mouseMoveEvent({6, 6}, Qt::LeftButton, Qt::ControlModifier));
    EXPECT_EQ(clicks.size(), 2u);
    QSignalSpy ended(&m, &KManipulator::moveEnded);
    // The release is consumed but sends no third click, and no moveEnded either, since no tool was
    // moved.
    EXPECT_TRUE(m.mouseReleaseEvent({6, 6}, Qt::LeftButton, Qt::ControlModifier));
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(clicks.size(), 2u);

    // Control with Shift: the tools first.
    EXPECT_TRUE(m.mousePressEvent({5, 5}, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier));
    // The log was still empty after the accepted click, so both entries come from this press. Tool
    // 2 grabs it, and the click count stays at 2.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(clicks.size(), 2u);
    m.mouseReleaseEvent({5, 5}, Qt::LeftButton, Qt::NoModifier);

    // Refused click and no tool: nothing consumed.
    accept = false;
    // Nothing is connected to this manipulator, so no one can accept its click, and it has no tool
    // to fall back on.
    KManipulator bare;
    EXPECT_FALSE(bare.mousePressEvent({1, 1}, Qt::LeftButton, Qt::NoModifier));
    QSignalSpy bareEnded(&bare, &KManipulator::moveEnded);
    // A release without a drag is not consumed and must not report the end of a move.
    EXPECT_FALSE(bare.mouseReleaseEvent({1, 1}, Qt::LeftButton, Qt::NoModifier));
    EXPECT_EQ(bareEnded.count(), 0);
}

TEST_F(Manipulator, ImageClicksAreScaledTowardsZero)
{
    struct Case {
        float scale;
        QPoint pos, expected;
    };
    // With scale 0.5 the position 3 becomes 1.5 and is cut to 1, where rounding would give 2.
    // Scale 2 turns (10, 7) into (20, 14).
    for (const Case &c : {Case{2.f, {10, 7}, {20, 14}}, Case{0.5f, {3, 3}, {1, 1}}}) {
        KManipulator m;
        m.setImageScale(c.scale);
        QPoint seen;
        QObject::connect(&m, &KManipulator::imageClicked,
                         [&](int x, int y, Qt::KeyboardModifiers, bool &) { seen = {x, y}; });
        // There are no tools, so a press without modifiers ends as an image click.
        m.mousePressEvent(c.pos, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(seen, c.expected) << "scale " << c.scale;
    }
}

TEST_F(Manipulator, FrameFollowsTheObjectMatrixUnlessAHandleIsHeld)
{
    KManipulator m;
    const vyrMatrix object = rotatedMoved();
    m.setObjectMatrix(object);
    // The frame is the inverse of the object matrix. Its translation, elements 12 to 14, is the
    // pivot, and the orientation carries none of it. Inverting the frame again must give back the
    // object matrix.
    vyrMatrix frame = object;
    ASSERT_TRUE(frame.invert());
    EXPECT_NEAR(m.pivot().x, frame.m[12], 1e-12);
    EXPECT_NEAR(m.pivot().z, frame.m[14], 1e-12);
    EXPECT_EQ(m.orientation().m[12], 0.0);
    expectNear(m.inverseFrameMatrix(), object);

    // While a handle is held, a new object matrix must not shift the frame under the drag, so the
    // pivot stays.
    m.setMoving(true);
    const vyrVector pivot = m.pivot();
    m.setObjectMatrix(vyrMatrix());
    EXPECT_EQ(m.pivot(), pivot);
    vyrMatrix parent;
    parent.translate(5, 0, 0);
    m.setParentMatrix(parent);
    EXPECT_EQ(m.inverseParentMatrix().m[12], -5.0) << "the parent still applies while moving";
    m.setMoving(false);

    // A turn waits in the rotation delta until it is committed.
    vyrMatrix turn;
    turn.rotate_deg(90, 0, 0);
    m.setRotationDelta(turn);
    // Read after the delta was set: the orientation does not contain the turn yet. Were it already
    // included, the commit would apply it twice. The commit multiplies it in from the left and
    // resets the delta to identity.
    const vyrMatrix before = m.orientation();
    m.commitRotationDelta();
    expectNear(m.orientation(), turn * before);
    EXPECT_TRUE(m.rotationDelta().is_identity());
}

TEST_F(Manipulator, SingularMatricesChangeNothing)
{
    KManipulator m;
    m.setObjectMatrix(rotatedMoved());
    const vyrVector pivot = m.pivot();
    const vyrMatrix orientation = m.orientation();
    testsupport::MessageCapture messages;
    // An all-zero matrix has no inverse. Both setters warn and keep their previous state, which
    // for the parent is still the identity.
    m.setObjectMatrix(vyrMatrix(0.0));
    m.setParentMatrix(vyrMatrix(0.0));
    EXPECT_EQ(m.pivot(), pivot);
    expectNear(m.orientation(), orientation);
    EXPECT_TRUE(m.inverseParentMatrix().is_identity());
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "singular"), 2);

    KManipulator flat;
    vyrMatrix squash;
    // A zero scale along z in the delta makes the whole frame singular.
    squash.scale(1, 1, 0);
    flat.setRotationDelta(squash);
    // Starts as true, so the false below must have been written by the call. The identity returned
    // alone would not tell failure from a real result.
    bool ok = true;
    EXPECT_TRUE(flat.inverseFrameMatrix(&ok).is_identity());
    EXPECT_FALSE(ok);
}

TEST_F(Manipulator, AHostWithoutAGraphicsSceneAdoptsAndReleasesItsManipulators)
{
    SceneLessFactory factory;
    auto texture = factory.createTextureMappingManipulator(nullptr);
    auto point = factory.createPointManipulator(nullptr);
    // Adoption happens at creation, in the order of the calls; release waits for
    // removeManipulator.
    EXPECT_EQ(factory.adopted, (std::vector<KManipulator *>{texture.get(), point.get()}));
    EXPECT_TRUE(factory.released.empty());
    factory.removeManipulator(texture);
    EXPECT_EQ(factory.released, std::vector<KManipulator *>{texture.get()});
}

TEST_F(Manipulator, TextureMappingManipulatorHasFourToolsAndFinishesOnOtherActivations)
{
    TestFactory factory;
    // Given no panel, the factory still supplies one, as the later use of the controller widget
    // shows; b is given its own.
    auto a = factory.createTextureMappingManipulator(nullptr);
    auto b = factory.createTextureMappingManipulator(new KManipulatorController);
    for (int id : {0, 4, 5, 6})
        EXPECT_NE(a->tool(id), nullptr) << id;
    EXPECT_EQ(a->tool(3), nullptr);
    EXPECT_EQ(a->tool(3), nullptr) << "the lookup adds no entry";
    auto *point = static_cast<KManipulatorPoint *>(a->tool(KManipulator::PointTool));
    EXPECT_EQ(point->handle().parts, 11);
    EXPECT_EQ(a->id(), 1);
    EXPECT_EQ(b->id(), 2);
    EXPECT_EQ(factory.scene.glOverlay()->tools().size(), 2);
    EXPECT_FALSE(a->controllerWidget()->isVisible());

    QSignalSpy aDone(a.get(), &KManipulator::done);
    QSignalSpy bDone(b.get(), &KManipulator::done);
    a->setActive(true);
    EXPECT_TRUE(a->controllerWidget()->isVisible());
    a->setActive(true);
    EXPECT_EQ(aDone.count(), 0) << "its own activation keeps it silent";
    // Activating b makes a report done, while b stays silent about its own activation.
    b->setActive(true);
    EXPECT_EQ(aDone.count(), 1);
    EXPECT_EQ(bDone.count(), 0);
    // This notice concerns both: a goes from 1 to 2 although it has reported before, and b from 0
    // to 1.
    factory.scene.notifyKindOne();
    EXPECT_EQ(aDone.count(), 2);
    EXPECT_EQ(bDone.count(), 1);
    // A focus loss reaches the tools as kind 3, which must not end a manipulation, so a stays at
    // 2.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&factory.scene, &out);
    EXPECT_EQ(aDone.count(), 2) << "losing the focus finishes nothing";

    a->hideAllTools();
    for (int id : {0, 4, 5, 6})
        EXPECT_FALSE(a->tool(id)->isEnabled());
    // The scene drops both the render tool and its panel. The local shared pointer keeps the
    // manipulator itself alive for the next checks.
    factory.removeManipulator(a);
    EXPECT_EQ(factory.scene.glOverlay()->tools().size(), 1);
    EXPECT_FALSE(factory.scene.controllers().contains(a->controllerWidget()));

    auto single = factory.createPointManipulator(nullptr);
    EXPECT_NE(single->tool(KManipulator::PointTool), nullptr);
    EXPECT_EQ(single->tool(KManipulator::PlanarTool), nullptr);
    EXPECT_EQ(static_cast<KManipulatorPoint *>(single->tool(5))->handle().parts, 9);
}

TEST_F(Manipulator, PanelChoicesReachTheToolsAndHandles)
{
    TestFactory factory;
    auto m = factory.createTextureMappingManipulator(nullptr);
    KManipulatorController *panel = m->controller();
    // The panel's signals are emitted directly, so this covers the connections from panel to
    // manipulator and not the buttons.
    emit panel->globalClicked();
    EXPECT_TRUE(m->tool(KManipulator::BoxTool)->worldAxes());
    emit panel->localClicked();
    EXPECT_FALSE(m->tool(KManipulator::BoxTool)->worldAxes());
    emit panel->translationVisibilityChanged(false);
    EXPECT_FALSE(m->isTranslationVisible());
    QSignalSpy done(m.get(), &KManipulator::done);
    emit panel->doneClicked();
    EXPECT_EQ(done.count(), 1);
}

TEST(ManipulatorHandle, LitPartsFollowTheHotChannel)
{
    testsupport::widgetApp();
    KManipulator m;
    KManipulatorHandle handle(&m, 15);
    EXPECT_TRUE(handle.isLit(64)) << "nothing hot: everything in colour";
    // The channel 48 is 16 + 32, so its parts 16 and 32 light up with it. The combination 80 is 64
    // + 16 and stays dark, because sharing 16 is not enough.
    handle.setChannel(48);
    EXPECT_TRUE(handle.isLit(16));
    EXPECT_TRUE(handle.isLit(32));
    EXPECT_TRUE(handle.isLit(48));
    EXPECT_FALSE(handle.isLit(64));
    EXPECT_FALSE(handle.isLit(80));
    EXPECT_FALSE(handle.isLit(2));
    EXPECT_FALSE(handle.isLit(4096));
    // The other way round does not hold: with 16 hot, 48 would also need 32.
    handle.setChannel(16);
    EXPECT_FALSE(handle.isLit(48));
    handle.setChannel(8192);
    EXPECT_FALSE(handle.isLit(4096));
    // Hiding translation hides 32 and the combined 48, while 4 stays. A channel the handle does
    // not know is not shown.
    m.setTranslationVisible(false);
    EXPECT_FALSE(handle.showsChannel(32));
    EXPECT_FALSE(handle.showsChannel(48));
    EXPECT_TRUE(handle.showsChannel(4));
    EXPECT_FALSE(handle.showsChannel(12345));
}

TEST(ManipulatorTool, FifteenDegreeSteps)
{
    struct Case {
        float in, out;
    };
    // The angle goes to the nearest multiple of 15: 22 / 15 is about 1.47 and gives 15, 23 / 15
    // about 1.53 and gives 30. Negative angles mirror this, so -7 gives 0 and -8 gives -15.
    for (const Case &c : {Case{22, 15}, Case{23, 30}, Case{7.4f, 0}, Case{7.6f, 15}, Case{-7, 0}, Case{-8, -15}})
        EXPECT_FLOAT_EQ(KManipulatorTool::snapAngle(c.in), c.out) << c.in;
}

TEST(ManipulatorPlanar, SizeGivesTheHandleOffsets)
{
    testsupport::widgetApp();
    KManipulator m;
    KManipulatorPlanar planar(&m, nullptr);
    planar.setSize(4, 2);
    // The handles sit at half the size from the centre, with the height along x and the width
    // along z: 2 / 2 = 1 and 4 / 2 = 2. Edge7 lies at minus half the width.
    EXPECT_EQ(planar.handle(KManipulatorPlanar::Corner1).offset, vyrVector(1, 0, 2));
    EXPECT_EQ(planar.handle(KManipulatorPlanar::Edge7).offset, vyrVector(0, 0, -2));
    EXPECT_FLOAT_EQ(planar.width(), 4.f);
    EXPECT_FLOAT_EQ(planar.height(), 2.f);
    EXPECT_EQ(planar.handle(KManipulatorPlanar::Centre).parts, 11);
    EXPECT_EQ(planar.handle(KManipulatorPlanar::Corner0).parts, 4);
}

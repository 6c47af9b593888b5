// The graphics scene's panel stack, render-tool numbering, selections, user
// data, the overlays' dispatch and the image-click context.
#include <gtest/gtest.h>

#include "kscene/manipulators/overlays/kgloverlay.h"
#include "kscene/manipulators/overlays/kgraphicsscene.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "kscene/manipulators/picking/kimageclickcontroller.h"
#include "kscene/manipulators/overlays/kpainteroverlay.h"
#include "kscene/manipulators/tools/krealtimecontroller.h"
#include "kscene/manipulators/tools/openglrendertool.h"
#include "manipulatortestscene.h"
#include "support/qtapp.h"
#include "vyrwidgets/panels/kgraphicsrectitem.h"

#include <QtCore/QMimeData>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsSceneDragDropEvent>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// A panel with a fixed size hint and centring flag, so the expected stack geometry can be worked
// out from the constructor arguments alone.
class SizedController : public KRealtimeController {
public:
    SizedController(QSize hint, bool centred = false) : hint_(hint), centred_(centred) {}
    QSize sizeHint() const override { return hint_; }
    bool isCentered() const override { return centred_; }

private:
    QSize hint_;
    bool centred_;
};

// A render tool that records what reaches it and consumes presses when told.
class RecordingTool : public OpenGLRenderTool {
public:
    explicit RecordingTool(bool active = true, bool consumes = false) : active_(active), consumes_(consumes) {}

    // The context is only counted, never used, so these tests need no real GL context.
    void setGLContext(opengl::IGLContext *) override { ++contexts; }
    void paint(void *, bool) override { ++paints; }
    bool isBusy() const override { return false; }
    bool isActive() const override { return active_; }
    // Sizes are kept as a list and not just as the latest value, so a test can also check how
    // often the tool was resized.
    void resize(int w, int h, float r) override { sizes.push_back({w, h}); ratio = r; }
    void setImageScale(float s) override { scale = s; }
    void setUserData(void *d) override { data = d; }
    // The press is counted before the answer is given, so a refused press shows up too.
    bool mousePressEvent(const QPoint &, Qt::MouseButtons, Qt::KeyboardModifiers) override
    {
        ++presses;
        return consumes_;
    }
    void onSelectionChanged(const ToolSelection &s) override { selections.push_back(s); }

    int contexts = 0, paints = 0, presses = 0;
    std::vector<QSize> sizes;
    float ratio = 0, scale = 0;
    void *data = nullptr;
    std::vector<ToolSelection> selections;

private:
    bool active_, consumes_;
};

class RecordingPainterTool : public KPainterTool {
public:
    void paint(QPainter *, float, int, int, const QRect &) override {}
    void resize(int w, int h, float r) override
    {
        device = {w, h};
        ratio = r;
    }
    QSize device;
    float ratio = 0;
};

// Answers false to a leave and true to the other three, so the event's accepted flag shows which
// answer came back. The positions are stored as they arrive, after the scene's mapping.
class RecordingDropHandler : public KSceneDropHandler {
public:
    bool dragEnter(const QMimeData *, const QPointF &p) override { return record(p, true); }
    bool dragLeave(const QMimeData *, const QPointF &p) override { return record(p, false); }
    bool dragMove(const QMimeData *, const QPointF &p) override { return record(p, true); }
    bool drop(const QMimeData *, const QPointF &p) override { return record(p, true); }
    bool record(const QPointF &p, bool answer)
    {
        positions.push_back(p);
        return answer;
    }
    std::vector<QPointF> positions;
};

class GraphicsScene : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so this wrapper creates the application before
    // the scene below it. Moving it after the scene would build a QGraphicsScene without an
    // application.
    struct App {
        App() { testsupport::widgetApp(); }
    } app;
    PlainToolScene scene;
};

} // namespace

TEST_F(GraphicsScene, VisiblePanelsStackTopDownAsWideAsTheWidest)
{
    auto *a = new SizedController(QSize(200, 40));
    auto *b = new SizedController(QSize(300, 60));
    scene.addController(a);
    scene.addController(b);
    EXPECT_FALSE(scene.panel()->isVisible()) << "controllers start hidden";
    a->show();
    b->show();
    // The geometry is read only after the pending events have run, so a layout that was posted by
    // show() is already done.
    QCoreApplication::processEvents();

    EXPECT_TRUE(scene.panel()->isVisible());
    // The width is the larger hint, max(200, 300) = 300, and the height is the sum, 40 + 60 = 100.
    EXPECT_EQ(scene.panel()->rect(), QRectF(0, 0, 300, 100));
    // Map order is pointer order: the first entry sits on top.
    QWidget *first = scene.controllers().firstKey();
    QWidget *second = scene.controllers().lastKey();
    EXPECT_EQ(scene.proxyOf(first)->pos(), QPointF(0, 0));
    EXPECT_EQ(scene.proxyOf(second)->pos(), QPointF(0, first->height()));
    // The narrower panel is stretched from its hint of 200 to the common width.
    EXPECT_EQ(a->width(), 300);
    EXPECT_EQ(b->width(), 300);

    a->hide();
    QCoreApplication::processEvents();
    // A hidden panel leaves no gap: only the 60 pixels of the other one remain.
    EXPECT_EQ(scene.panel()->rect(), QRectF(0, 0, 300, 60));

    // Hiding the last panel hides the background as well, but the proxy must stay where it was and
    // not be moved by a layout of nothing.
    const QPointF proxyPos = scene.proxyOf(b)->pos();
    b->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(scene.panel()->isVisible());
    EXPECT_EQ(scene.proxyOf(b)->pos(), proxyPos);
}

TEST_F(GraphicsScene, CentredPanelKeepsItsWidth)
{
    auto *wide = new SizedController(QSize(300, 30));
    auto *centred = new SizedController(QSize(200, 30), true);
    scene.addController(wide);
    scene.addController(centred);
    wide->show();
    centred->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(centred->width(), 200);
    // The panel keeps its 200 pixels within the 300 of the widest, so it starts at (300 - 200) / 2
    // = 50.
    EXPECT_EQ(scene.proxyOf(centred)->pos().x(), 50);
}

TEST_F(GraphicsScene, RenderToolsAreNumberedAndNeverReuseAnId)
{
    std::vector<std::shared_ptr<RecordingTool>> tools;
    for (int i = 0; i < 3; ++i) {
        tools.push_back(std::make_shared<RecordingTool>());
        scene.addRenderTool(tools.back());
    }
    EXPECT_EQ(tools[0]->id(), 1);
    EXPECT_EQ(tools[1]->id(), 2);
    EXPECT_EQ(tools[2]->id(), 3);
    EXPECT_EQ(tools[0]->scene(), &scene);
    // Removing id 2 leaves two tools. An id derived from the number of tools would now be 3, which
    // the third tool still holds; the next id is 4 because the numbering only goes forward.
    scene.removeRenderTool(tools[1]);
    EXPECT_EQ(scene.glOverlay()->tools().size(), 2);
    auto fourth = std::make_shared<RecordingTool>();
    scene.addRenderTool(fourth);
    EXPECT_EQ(fourth->id(), 4);
}

TEST_F(GraphicsScene, UserDataReachesToolsAndHooksOnlyOnChange)
{
    auto tool = std::make_shared<RecordingTool>();
    int value = 0;
    // The data is set before the tool exists in the scene, so the tool can only have received it
    // on being added.
    scene.setUserData(&value);
    scene.addRenderTool(tool);
    EXPECT_EQ(tool->data, &value);
    EXPECT_EQ(scene.setHooks, 1);
    // Setting the same pointer again is no change and must not call the hook a second time.
    scene.setUserData(&value);
    EXPECT_EQ(scene.setHooks, 1);
    // Null calls the cleared hook instead of the set hook, and the tools receive the null too.
    scene.setUserData(nullptr);
    EXPECT_EQ(tool->data, nullptr);
    EXPECT_EQ(scene.clearedHooks, 1);
}

TEST_F(GraphicsScene, SelectionsReachActiveToolsAndFocusLossIsKindThree)
{
    auto active = std::make_shared<RecordingTool>(true);
    auto idle = std::make_shared<RecordingTool>(false);
    scene.addRenderTool(active);
    scene.addRenderTool(idle);
    scene.notifyKindZero();
    scene.notifyKindOne();
    // The event is sent straight to the scene, so the test needs no window and no focus from the
    // platform.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&scene, &out);
    // Later lines index the list, so a wrong size has to stop the test here.
    ASSERT_EQ(active->selections.size(), 3u);
    EXPECT_EQ(active->selections[0].kind, 0);
    EXPECT_EQ(active->selections[1].kind, 1);
    EXPECT_EQ(active->selections[2].kind, 3);
    EXPECT_EQ(active->selections[2].id, -1);
    EXPECT_TRUE(idle->selections.empty());
}

TEST_F(GraphicsScene, DropsGoToTheHandlerInImageCoordinates)
{
    RecordingDropHandler handler;
    scene.setDropHandler(&handler);
    QMimeData data;
    QGraphicsSceneDragDropEvent enter(QEvent::GraphicsSceneDragEnter);
    // PlainToolScene maps by doubling, so the scene position (10, 20) must reach the handler as
    // (20, 40).
    enter.setScenePos(QPointF(10, 20));
    enter.setMimeData(&data);
    // Starts out refused, so that only the handler's true can make the event accepted.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&scene, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The handler does get the leave, as the second recorded position shows, and its false leaves
    // the event unaccepted.
    QGraphicsSceneDragDropEvent leave(QEvent::GraphicsSceneDragLeave);
    leave.setScenePos(QPointF(1, 1));
    leave.setMimeData(&data);
    QCoreApplication::sendEvent(&scene, &leave);
    EXPECT_FALSE(leave.isAccepted());
    ASSERT_EQ(handler.positions.size(), 2u);
    EXPECT_EQ(handler.positions[0], QPointF(20, 40));
}

TEST_F(GraphicsScene, FocusedSpinBoxOfAShownPanelIsFound)
{
    QGraphicsView view(&scene);
    view.show();
    auto *panel = new SizedController(QSize(100, 30));
    auto *spin = new QSpinBox(panel);
    scene.addController(panel);
    EXPECT_FALSE(scene.hasFocusedSpinBox());
    panel->show();
    view.activateWindow();
    // Focus inside a proxy has several layers: the window, the scene, the proxy item and last the
    // embedded widget. They are set from the outside in.
    scene.setFocus();
    scene.proxyOf(panel)->setFocus();
    spin->setFocus();
    QCoreApplication::processEvents();
    // Window activation depends on the platform. Without real focus on the spin box the checks
    // below would say nothing about the scene.
    if (!spin->hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    EXPECT_TRUE(scene.hasFocusedSpinBox());
    // A hidden panel's spin box must no longer count as focused.
    panel->hide();
    EXPECT_FALSE(scene.hasFocusedSpinBox());
}

TEST(GLOverlay, NothingReachesToolsBeforeInitialisationButResizeDoes)
{
    KGLOverlay overlay(nullptr);
    auto tool = std::make_shared<RecordingTool>(true, true);
    overlay.addTool(tool);
    // The tool is active and would consume the press, so the false comes from the overlay not
    // being initialised.
    EXPECT_FALSE(overlay.mousePressEvent({1, 1}, Qt::LeftButton, Qt::NoModifier));
    EXPECT_EQ(tool->presses, 0);
    overlay.paint(nullptr, false);
    EXPECT_EQ(tool->paints, 0);
    // The size and image scale are passed on even now. The last argument, 2, arrives as the tool's
    // scale.
    overlay.resize(640, 480, 1.f, 2.f);
    ASSERT_EQ(tool->sizes.size(), 1u);
    EXPECT_EQ(tool->sizes[0], QSize(640, 480));
    EXPECT_FLOAT_EQ(tool->scale, 2.f);

    // Initialisation hands the context to the tools that were added earlier; a tool added
    // afterwards gets it in addTool, together with the last known size.
    overlay.initializeGL();
    EXPECT_EQ(tool->contexts, 1);
    auto late = std::make_shared<RecordingTool>();
    overlay.addTool(late);
    EXPECT_EQ(late->contexts, 1);
    ASSERT_EQ(late->sizes.size(), 1u) << "a tool added later gets the current size";
    EXPECT_EQ(late->sizes[0], QSize(640, 480));
}

TEST(GLOverlay, FirstActiveToolThatConsumesEndsTheDispatch)
{
    KGLOverlay overlay(nullptr);
    // This tool would consume the press too, but it is inactive. It stands first in the list to
    // show that the dispatch passes over it.
    auto idle = std::make_shared<RecordingTool>(false, true);
    auto first = std::make_shared<RecordingTool>(true, true);
    auto second = std::make_shared<RecordingTool>(true, true);
    for (const auto &t : {idle, first, second})
        overlay.addTool(t);
    overlay.initializeGL();
    EXPECT_TRUE(overlay.mousePressEvent({1, 1}, Qt::LeftButton, Qt::NoModifier));
    EXPECT_EQ(idle->presses, 0);
    EXPECT_EQ(first->presses, 1);
    EXPECT_EQ(second->presses, 0);
    // The result tells whether the tool was there, so removing it a second time answers false.
    EXPECT_TRUE(overlay.removeTool(first));
    EXPECT_FALSE(overlay.removeTool(first));
    // The second tool is still in the overlay and would consume a press; after the cleanup it must
    // not get one.
    overlay.cleanupGL();
    EXPECT_FALSE(overlay.mousePressEvent({1, 1}, Qt::LeftButton, Qt::NoModifier));
}

TEST(PainterOverlay, ResizeGivesToolsDevicePixels)
{
    KPainterOverlay overlay;
    auto tool = std::make_shared<RecordingPainterTool>();
    overlay.addTool(tool);
    // Tools receive device pixels, the logical size times the ratio: 800 * 1.5 = 1200 and 600 *
    // 1.5 = 900.
    overlay.resize(800, 600, 1.5f);
    EXPECT_EQ(tool->device, QSize(1200, 900));
    EXPECT_FLOAT_EQ(tool->ratio, 1.5f);
    // A tool's request for a new image is passed on by the overlay, so a listener need only
    // connect to the overlay.
    QSignalSpy updates(&overlay, &KPainterOverlay::updateImage);
    emit tool->updateImage();
    EXPECT_EQ(updates.count(), 1);
}

TEST_F(GraphicsScene, ActivatingAnotherImageClickModeEndsTheFirst)
{
    KImageClickContext context;
    auto *a = new KImageClickController("A", &context, &scene, false, true);
    auto *b = new KImageClickController("B", &context, &scene, false, false);
    QSignalSpy aEnded(a, &KImageClickController::deactivated);
    a->activate();
    EXPECT_TRUE(a->isVisible());

    int overrides = 0;
    // The message handler is a plain function pointer and its lambda cannot capture the local
    // count, so it reaches it through this static pointer.
    static int *counter = nullptr;
    counter = &overrides;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains("Overriding active image click mode"))
            ++*counter;
    });
    b->activate();
    // Activating the mode that is already active overrides nothing, so the count of messages stays
    // at 1.
    b->activate();
    qInstallMessageHandler(previous);

    EXPECT_EQ(aEnded.count(), 1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(overrides, 1);
    EXPECT_TRUE(b->isActive());
    EXPECT_FALSE(a->isActive());

    // Deactivating the inactive one leaves the active one and still reports.
    a->deactivate();
    EXPECT_EQ(aEnded.count(), 2);
    EXPECT_TRUE(b->isActive());
    // Deleting the active mode must clear the context's pointer to it and take it out of the
    // scene's map. The last check uses b only as a key and does not dereference it.
    delete b;
    EXPECT_EQ(context.activeController(), nullptr);
    EXPECT_FALSE(scene.controllers().contains(b));
}

TEST_F(GraphicsScene, ClicksWithoutAnObjectAreDroppedWhenTheModeNeedsOne)
{
    KImageClickContext context;
    auto *mode = new KImageClickController("Pick", &context, &scene, true, false);
    QSignalSpy clicks(mode, &KImageClickController::imageClicked);
    KImageClickData data;
    EXPECT_FALSE(context.dispatchClick(data)) << "no active mode";
    mode->activate();
    EXPECT_FALSE(mode->isVisible()) << "a hidden mode stays invisible";
    EXPECT_TRUE(mode->isActive());

    struct Case {
        int type, objectId;
        bool reaches;
    };
    // With the object flag set, type 6 without an object (-1) is dropped and type 6 with object 12
    // passes. Type 2 passes even without an object.
    for (const Case &c : {Case{6, -1, false}, Case{2, -1, true}, Case{6, 12, true}}) {
        mode->setClickType(c.type);
        data.objectId = c.objectId;
        const int before = clicks.count();
        // The result is no use here, since no slot has set the accepted flag yet; the signal count
        // tells whether the click got through.
        context.dispatchClick(data);
        EXPECT_EQ(clicks.count() - before, c.reaches ? 1 : 0) << "type " << c.type << " object " << c.objectId;
    }
    // The slot changes the caller's data through the reference, and dispatchClick returns that
    // flag. Type 6 and object 12 are still set from the last case, so this click does reach the
    // mode.
    QObject::connect(mode, &KImageClickController::imageClicked, [](KImageClickData &d) { d.accepted = true; });
    EXPECT_TRUE(context.dispatchClick(data));
}

// The editor canvas without a drawing context: the image placement, the
// element items it mirrors from the map, pins dragged with the mouse, the
// selection in both directions, the sun marker and its day path, and the
// canvas window.
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsPathItem>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <cmath>

#include "editorfixture.h"
#include "kscene/hdri/editor/canvas/environmentscene.h"
#include "kscene/hdri/editor/canvas/environmentviewwidget.h"
#include "kscene/hdri/editor/canvas/pinitem.h"
#include "kscene/hdri/editor/canvas/sunitems.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/editor/controllers/kskyctrl.h"
#include "kscene/hdri/editor/ui/mapeditor/kmapeditor.h"

using namespace editortest;

namespace {

// Where the quad's corner (x, y) lands in the viewport.
QPointF placed(const QSize &viewport, float x, float y)
{
    // The 7 x 3 image size is deliberately not 2:1: the expected rectangles are 2:1 all the same,
    // so they follow from the viewport alone.
    KEnvironmentTransformDelegate delegate;
    const opengl::Matrix m = delegate.transform(viewport, QSize(7, 3));
    // The last component is 1 so that the matrix's translation applies.
    const float v[4] = {x, y, 0, 1};
    const std::array<float, 4> out = opengl::transformVector(m.data(), v);
    return QPointF(out[0], out[1]);
}

// Delivers one mouse event at once, without the event queue, so its effect can be checked on
// return. The buttons are those held after the event, which is why a release passes none.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A left-button drag in steps, as the mouse makes it.
void drag(QGraphicsView *view, const QPointF &fromScene, const QPointF &toScene, int steps = 8)
{
    // A graphics view takes its mouse events on the viewport, in viewport pixels. Scene points are
    // rounded to whole pixels here, so the tests allow a small error in degrees.
    QWidget *port = view->viewport();
    const QPoint from = view->mapFromScene(fromScene), to = view->mapFromScene(toScene);
    sendMouse(port, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The last step, i == steps, lands exactly on the end point, so the release adds no movement
    // of its own.
    for (int i = 1; i <= steps; ++i)
        sendMouse(port, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    sendMouse(port, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Adds a scene and a view to the document. The scene starts without a controller: a test connects
// it before or after filling the map, depending on whether it checks later changes or the first
// build.
class Canvas : public Document {
protected:
    void SetUp() override
    {
        // The base comes first because it sets up the application object, which must exist before
        // any widget.
        Document::SetUp();
        scene = std::make_unique<EnvironmentScene>(nullptr);
        view = std::make_unique<EnvironmentView>();
        view->setScene(scene.get());
        // Wider than 2:1, so the canvas shows a margin beyond either side.
        view->resize(1000, 300);
    }
    void TearDown() override
    {
        // The view goes before the scene it shows, and both before the base destroys the
        // controller the scene was given.
        view.reset();
        scene.reset();
        Document::TearDown();
    }
    // Null when the pin has no item or the item is of another type, so the tests also use it to
    // check that an item exists.
    PinItem *pinItem(const PinPtr &pin) { return dynamic_cast<PinItem *>(scene->itemFor(pin)); }
    // The cast is unchecked: the element must be a pin that the map has a controller for.
    KPinCtrl *pinCtrl(const PinPtr &pin) { return static_cast<KPinCtrl *>(map->controller(pin)); }

    std::unique_ptr<EnvironmentScene> scene;
    std::unique_ptr<EnvironmentView> view;
};

} // namespace

TEST(CanvasPlacement, TheImageTakesTheLargestCentredTwoToOneRectangle)
{
    // Wide: 600 x 300 with 200 pixels each side; the first row on top.
    EXPECT_EQ(placed(QSize(1000, 300), -1, -1), QPointF(200, 300));
    // The vertical axis flips: y = 1 is the top pixel row, y = -1 the bottom.
    EXPECT_EQ(placed(QSize(1000, 300), 1, 1), QPointF(800, 0));
    // Tall: 400 x 200, 200 pixels above and below.
    EXPECT_EQ(placed(QSize(400, 600), -1, -1), QPointF(0, 400));
    EXPECT_EQ(placed(QSize(400, 600), 1, 1), QPointF(400, 200));
    // Odd sizes centre on the integer half.
    EXPECT_EQ(placed(QSize(101, 51), 0, 0), QPointF(50, 25));
}

TEST_F(Canvas, TheViewShowsTheWholeSceneInDegrees)
{
    view->show();
    // A hidden widget gets its resize event only when shown, so the scene-to-pixel mapping is read
    // after the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Half of 601 is 300.5, and the height rounds up.
    EXPECT_EQ(view->heightForWidth(601), 301);
    EXPECT_EQ(scene->sceneRect(), QRectF(-180, -90, 360, 180));
    // The scene lands where the image does: -180 at the image's left edge.
    EXPECT_NEAR(view->mapFromScene(QPointF(-180, -90)).x(), 200, 1);
    EXPECT_NEAR(view->mapFromScene(QPointF(-180, -90)).y(), 0, 1);
    EXPECT_NEAR(view->mapFromScene(QPointF(180, 90)).x(), 800, 1);
    EXPECT_NEAR(view->mapFromScene(QPointF(0, 0)).x(), 500, 1);
}

TEST_F(Canvas, PinsBecomeItemsAtTheirDirection)
{
    const PinPtr centre = pinIn(env->map()->root(), "centre");
    const PinPtr corner = pinIn(env->map()->root(), "corner");
    corner->setPosition(-180, 90);
    scene->setEnvironmentCtrl(ctrl.get());
    ASSERT_TRUE(pinItem(centre));
    ASSERT_TRUE(pinItem(corner));
    EXPECT_EQ(pinItem(centre)->pos(), QPointF(0, 0));
    // Scene y grows downwards and inclination upwards, so the sign turns: inclination 90 lies at y
    // = -90.
    EXPECT_EQ(pinItem(corner)->pos(), QPointF(-180, -90));
    EXPECT_EQ(pinItem(centre)->type(), QGraphicsItem::UserType + 1);
    // The colour background and the root group have no item of their own.
    EXPECT_EQ(scene->backgroundItem(), nullptr);
    EXPECT_EQ(scene->items().size(), 4); // two pins, each with its icon

    // A pin added through the map gets an item; a removed one loses it.
    const PinPtr added = map->addPin();
    ASSERT_TRUE(pinItem(added));
    map->removeElement(added);
    EXPECT_EQ(scene->itemFor(added), nullptr);
    // The latest undo step is the removal, so undoing it brings the pin back, and its item with
    // it.
    stack.undo();
    EXPECT_TRUE(pinItem(added));

    // Without a map controller, or with none, the canvas is empty.
    scene->setEnvironmentCtrl(nullptr);
    EXPECT_TRUE(scene->items().isEmpty());
    // The map still works after the scene has let go of it, but its changes must no longer create
    // items.
    map->addPin();
    EXPECT_TRUE(scene->items().isEmpty());
}

TEST_F(Canvas, AGroupBringsAndTakesTheItemsOfItsPins)
{
    scene->setEnvironmentCtrl(ctrl.get());
    const GroupPtr group = Group::create();
    const PinPtr a = pinIn(group, "a");
    const GroupPtr inner = groupIn(group, "inner");
    const PinPtr b = pinIn(inner, "b");
    // The group was filled outside the document, so one added element has to bring items for pins
    // at both depths, a and b.
    map->addElement(group);
    EXPECT_TRUE(pinItem(a));
    EXPECT_TRUE(pinItem(b));
    map->removeElement(group);
    EXPECT_FALSE(scene->itemFor(a));
    EXPECT_FALSE(scene->itemFor(b));
}

TEST_F(Canvas, LockedOrDisabledPinsHide)
{
    const GroupPtr group = groupIn(env->map()->root(), "group");
    const PinPtr pin = pinIn(group, "pin");
    scene->setEnvironmentCtrl(ctrl.get());
    ASSERT_TRUE(pinItem(pin));
    EXPECT_TRUE(pinItem(pin)->isVisible());
    // The pin is selected before it is locked, so that hiding it has a selection to take away.
    pinItem(pin)->setSelected(true);
    pinCtrl(pin)->setLocked(true);
    EXPECT_FALSE(pinItem(pin)->isVisible());
    // Hidden, it loses the canvas selection but stays the current element.
    EXPECT_EQ(map->currentElement(), ConstElementPtr(pin));
    pinCtrl(pin)->setLocked(false);
    EXPECT_TRUE(pinItem(pin)->isVisible());
    // Only the group is disabled here, so the pin's visibility has to depend on its parents as
    // well as on itself.
    map->controller(group)->setEnabled(false);
    // The group's change reaches the pin's item at the pin's next sync.
    pinItem(pin)->syncFromModel();
    EXPECT_FALSE(pinItem(pin)->isVisible());
}

TEST_F(Canvas, DraggingAPinPastTheRightEdgeWrapsItAsOneUndoStep)
{
    const PinPtr pin = pinIn(env->map()->root(), "pin");
    pin->setPosition(150, 10);
    scene->setEnvironmentCtrl(ctrl.get());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The pin ends at azimuth 190, which wraps to 190 - 360 = -170. The end point is still inside
    // the viewport, near pixel 500 + 190 * 600 / 360 = 817, thanks to the side margins.
    drag(view.get(), QPointF(150, -10), QPointF(190, -10));
    EXPECT_NEAR(pin->azimuth(), -170, 0.5);
    EXPECT_NEAR(pin->inclination(), 10, 0.5);
    EXPECT_NEAR(pinItem(pin)->pos().x(), -170, 0.5);
    // The drag sends eight moves, yet they must end up as a single undo step.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Pin Move"));
    EXPECT_TRUE(pinItem(pin)->isSelected());
    EXPECT_TRUE(pinItem(pin)->showsSelectedIcon());
    EXPECT_EQ(map->currentElement(), ConstElementPtr(pin));

    // Undo puts the item back and records nothing.
    stack.undo();
    EXPECT_EQ(pinItem(pin)->pos(), QPointF(150, -10));
    // The count includes undone steps. Had moving the item back pushed a new command, the redo
    // step would be gone, so the next check matters as much as this one.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_TRUE(stack.canRedo());

    // Above the top edge the pin stops at the zenith.
    drag(view.get(), QPointF(150, -10), QPointF(150, -100));
    EXPECT_FLOAT_EQ(pin->inclination(), 90);
    EXPECT_NEAR(pinItem(pin)->pos().y(), -90, 1e-4);
}

TEST_F(Canvas, TheItemFollowsTheModelBeyondATinyDifference)
{
    const PinPtr pin = pinIn(env->map()->root(), "pin");
    scene->setEnvironmentCtrl(ctrl.get());
    PinItem *item = pinItem(pin);
    ASSERT_TRUE(item);
    struct Case {
        float dx, dy;
        bool moves;
    };
    for (const Case c : {Case{0.0005f, 0.0004f, false}, Case{0.002f, 0, true}}) {
        // Each case starts with the pin and its item both at the origin, so the outcome depends on
        // this case's offset only.
        pin->setPosition(0, 0);
        item->syncFromModel();
        // The offsets are in scene directions, so dy is negated to become an inclination.
        pin->setPosition(c.dx, -c.dy);
        item->syncFromModel();
        EXPECT_EQ(item->pos() != QPointF(0, 0), c.moves) << c.dx << " " << c.dy;
    }
    // The pin was set directly and the item only followed it, so nothing may reach the undo stack.
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(Canvas, TheSelectionAndTheCurrentElementFollowEachOther)
{
    const PinPtr a = pinIn(env->map()->root(), "a");
    const PinPtr b = pinIn(env->map()->root(), "b");
    scene->setEnvironmentCtrl(ctrl.get());
    int backgroundReports = 0;
    QObject::connect(map, &KMapCtrl::currentChanged, [&](const ConstElementPtr &e) {
        if (e == ConstElementPtr(env->map()->background()))
            ++backgroundReports;
    });
    // From the canvas to the map first; the call on the map below tests the other direction.
    pinItem(a)->setSelected(true);
    EXPECT_EQ(map->currentElement(), ConstElementPtr(a));
    map->setCurrentElement(b);
    EXPECT_TRUE(pinItem(b)->isSelected());
    EXPECT_FALSE(pinItem(a)->isSelected());
    EXPECT_EQ(map->currentElement(), ConstElementPtr(b));
    scene->clearSelection();
    EXPECT_EQ(map->currentElement(), ConstElementPtr(env->map()->background()));
    // Passing from a to b must not report the background in between, as it would if a moment
    // without selection counted. The one report comes from clearSelection().
    EXPECT_EQ(backgroundReports, 1);
    EXPECT_FALSE(pinItem(b)->showsSelectedIcon());
}

TEST_F(Canvas, DroppedImagesBecomePinsAtTheDropDirection)
{
    scene->setEnvironmentCtrl(ctrl.get());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QMimeData data;
    // The test writes neither file, so the drop has to work from the URLs alone.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"))});
    ASSERT_TRUE(map->canDropImages(&data));
    const QPoint at = view->mapFromScene(QPointF(45, -30));
    // Enter, move and drop are sent in the order Qt uses for a real drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    const GroupPtr root = env->map()->root();
    // The root was empty, so each URL has made one pin; both sit at the drop point, scene y = -30
    // being inclination 30.
    ASSERT_EQ(root->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto pin = std::dynamic_pointer_cast<Pin>(root->child(i));
        ASSERT_TRUE(pin);
        EXPECT_NEAR(pin->azimuth(), 45, 1);
        EXPECT_NEAR(pin->inclination(), 30, 1);
        EXPECT_TRUE(scene->itemFor(pin));
    }
}

TEST_F(Canvas, TheSunMarkerShowsItsDayPathWhileSelected)
{
    const auto sky = std::static_pointer_cast<BrushSky>(map->useSkyBackground());
    auto *skyCtrl = static_cast<KSkyCtrl *>(map->controller(sky));
    skyCtrl->setTime(12);
    // Drops the steps recorded while setting up the sky, so the count of 1 further down belongs to
    // the drag alone.
    stack.clear();
    scene->setEnvironmentCtrl(ctrl.get());
    auto *item = dynamic_cast<SunSkyItem *>(scene->backgroundItem());
    ASSERT_TRUE(item);
    // Pin items report the same type number, so type() cannot tell the two apart; the casts can.
    EXPECT_EQ(item->type(), QGraphicsItem::UserType + 1);
    EXPECT_LE((item->sunMarker()->pos() - skyCtrl->sunPosition()).manhattanLength(), 1.0);
    EXPECT_FALSE(item->dayPath()->isVisible());
    EXPECT_EQ(item->dayPath()->pen().color(), QColor(Qt::red));
    EXPECT_EQ(item->sunMarker()->pen().color(), QColor(Qt::yellow));
    item->sunMarker()->setSelected(true);
    EXPECT_TRUE(item->dayPath()->isVisible());
    EXPECT_EQ(map->currentElement(), ConstElementPtr(sky));
    // One path element per sample: a single move to the start, then lines, with no closing line.
    EXPECT_EQ(item->dayPath()->path().elementCount(), KSkyCtrl::kPathSamples);

    // A drag without a custom sun keeps the marker on the path: a later time.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QPointF noon = item->sunMarker()->pos();
    const std::vector<SunSample> path = skyCtrl->sunPath();
    // The sample 17/24 of the way through the path is an afternoon sun. Its own hour is compared
    // below, so the test need not assume it is exactly 17.
    const SunSample &late = path[size_t(KSkyCtrl::kPathSamples * 17 / 24)];
    drag(view.get(), noon, QPointF(late.azimuth, -late.inclination));
    EXPECT_NEAR(sky->time(), late.hour, 0.5);
    // The marker rests where the controller puts the sun for the new time, not simply where the
    // pointer let go.
    EXPECT_LE((item->sunMarker()->pos() - skyCtrl->sunPosition()).manhattanLength(), 1.0);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), QStringLiteral("Sun & Sky Time"));

    scene->clearSelection();
    EXPECT_FALSE(item->dayPath()->isVisible());
}

TEST(SunPath, StartsAfterTheSeamAndDrawsNothingWhenEmpty)
{
    EXPECT_TRUE(SunSkyItem::pathOf({}).isEmpty());
    // A day whose sun crosses the seam between samples 2 and 3: the path
    // starts at 3 and ends with the line from midnight's sample to 2.
    const std::vector<SunSample> samples = {{0, -10, 0}, {5, 0, 80}, {10, 10, 160},
                                            {14, 10, -170}, {18, 0, -90}, {22, -10, -20}};
    // A sample holds hour, inclination and azimuth. Azimuth jumps from 160 to -170 between samples
    // 2 and 3, so the order becomes 3, 4, 5, 0, 1, 2, and element 3 is midnight's sample at (0,
    // 10).
    const QPainterPath path = SunSkyItem::pathOf(samples);
    ASSERT_EQ(path.elementCount(), 6);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(-170, -10));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(0, 10));
    EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(160, -10));
    for (int i = 1; i < path.elementCount(); ++i) {
        // The longest proper step here is 80 + 10 = 90, while a line drawn across the seam would
        // measure 330.
        const QPointF step = QPointF(path.elementAt(i)) - QPointF(path.elementAt(i - 1));
        EXPECT_LE(step.manhattanLength(), 90.0) << i;
    }
}

TEST_F(Canvas, TheWindowTakesTheViewWithTheMapToolbarAndComesBackWhereItWas)
{
    KMapEditor editor;
    QAction generate(QStringLiteral("Generate full resolution HDRI"), nullptr);
    auto *window = new EnvironmentViewWidget(&editor, &generate, view.get(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("HDRI Editor Canvas"));
    EXPECT_EQ(view->parentWidget(), window);
    EXPECT_EQ(window->toolBar()->objectName(), QStringLiteral("Ribbon"));
    QStringList names;
    for (QToolButton *b : window->toolBar()->findChildren<QToolButton *>())
        if (b->defaultAction())
            names << b->defaultAction()->objectName();
    EXPECT_TRUE(names.contains(QStringLiteral("map.addPin")));
    EXPECT_TRUE(names.contains(QStringLiteral("map.deletePin")));
    EXPECT_EQ(names.size(), 13);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->setGeometry(QRect(120, 130, 500, 300));
    // The window system may apply the geometry late or adjust it, so the test waits and reads back
    // what the window really has.
    QTest::qWait(20);
    const QRect where = window->geometry();
    // The view is handed back before the window dies. As a child it would be deleted with the
    // window, and the fixture's unique_ptr would then delete it a second time.
    window->setView(nullptr);
    window->close();
    delete window;
    EXPECT_EQ(view->parentWidget(), nullptr);
    // The geometry is read through the class, so it outlives the deleted window.
    EXPECT_EQ(EnvironmentViewWidget::rememberedGeometry(), where);

    // A second window, made without a view, must open at the remembered place with no setGeometry
    // call.
    EnvironmentViewWidget again(&editor, &generate, nullptr, nullptr);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), where);
}

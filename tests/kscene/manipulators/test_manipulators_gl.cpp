// The manipulator in a real host: a GL view over the engine's camera, picks
// from the off-screen pass, drags through the engine's rays.
#include <gtest/gtest.h>

#include "kscene/manipulators/picking/kcameraviewinfo.h"
#include "kscene/manipulators/overlays/kgloverlay.h"
#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorbox.h"
#include "kscene/manipulators/tools/kmanipulatorcontroller.h"
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "kscene/manipulators/tools/krealtimetoolhost.h"
#include "libs/opengl_utility/core/glmatrix.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "support/qtapp.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"

#include <QtGui/QOpenGLFramebufferObject>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kWidth = 640, kHeight = 480; // the cube scene's render resolution

double deg(double d) { return d * M_PI / 180.0; }

// Each test runs in a real window: SetUp() starts the engine on the cube scene, shows the host and
// makes one manipulator. A test then picks a tool with only(), turns points of the handle into
// window pixels with project(), and sends mouse events to the viewport. Results are read back from
// the manipulator, or from the pick framebuffer through pickedArea().
class ManipulatorHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first widget is built below.
        testsupport::glWidgetApp();
        exe_ = testsupport::binaryDir() + "/test_kscene_manipulators_gl";
        scene_ = testsupport::fixturePath("scenes/cube.qsn");
        api_.reset(vyr_rt_api_init());
        // startApi() uses fatal checks of its own, and those would end just that function. The
        // wrapper makes its failure end SetUp() as well, so no host is built over an engine that
        // did not start.
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api_, exe_, scene_));

        host_ = std::make_unique<KRealtimeToolHost>();
        host_->resize(kWidth, kHeight);
        host_->setEngine(api_.get());
        host_->show();
        if (!QTest::qWaitForWindowExposed(host_.get(), 5000))
            FAIL() << testsupport::kNeedsDisplay;
        QTest::qWait(50);
        // The status can be read at this point because the window has been exposed and the event
        // loop has run. Without a usable context neither the pick pass nor the drawing could work,
        // so the whole fixture fails here.
        if (host_->glWidget()->initializeStatus() != 0)
            FAIL() << "no GL 2 context (" << host_->glWidget()->initializeStatus() << ")";
        if (host_->devicePixelRatioF() != 1.0)
            GTEST_SKIP() << "the pixel counts assume a 1:1 screen";

        manipulator_ = host_->createTextureMappingManipulator(nullptr);
        manipulator_->setActive(true);
        lookFrom({7, 0, 7}, {0, 1, 0});
    }

    // The order follows who points to whom. The manipulator is taken out of the host while both
    // exist, the host goes before the engine whose raw pointer it got in setEngine(), and the
    // engine goes last.
    void TearDown() override
    {
        // Google Test runs TearDown() even when SetUp() failed or skipped half way, so either
        // pointer can still be null here.
        if (host_ && manipulator_)
            host_->removeManipulator(manipulator_);
        manipulator_.reset();
        host_.reset();
        api_.reset();
    }

    // The engine camera at `eye`, looking at the origin.
    void lookFrom(const vyrVector &eye, const vyrVector &up)
    {
        vyrRT_camera c;
        // From eye (7, 0, 7) this gives (-7, 0, -7), normalised to about (-0.707, 0, -0.707). The
        // eye must not be the origin itself, which would leave no direction to normalise.
        vyrVector d = vyrVector() - eye;
        d.normalize();
        for (int i = 0; i < 3; ++i) {
            c.position[i] = float(eye[i]);
            c.direction[i] = float(d[i]);
            c.up[i] = float(up[i]);
        }
        // The mask names the three groups filled above, so a further field set here needs its flag
        // as well.
        c.update_mask = VYR_RT_CAMERA_POSITION | VYR_RT_CAMERA_DIRECTION | VYR_RT_CAMERA_UP;
        c.id = 0xFFFFFFFFu;
        ASSERT_TRUE(api_->camera_set_active(&c));
        api_->events_flush(true);
        // project() and handlePoint() read the host's view info, so window points belong to one
        // camera. Points worked out before a call of lookFrom() must be projected again after it.
        ASSERT_TRUE(host_->prepareGL());
    }

    // With the other tools hidden, a pick at a projected point cannot land on a handle of another
    // tool. A test that needs two tools enables the second one itself afterwards.
    KManipulatorTool *only(int id)
    {
        manipulator_->hideAllTools();
        KManipulatorTool *t = manipulator_->tool(id);
        t->setEnabled(true);
        return t;
    }

    // Window position (logical pixels, top left) of a world point.
    QPoint project(const vyrVector &p)
    {
        // The point goes through model view and projection, is divided by w, and is then mapped
        // from -1..1 to pixels. Window y runs downwards, hence the subtraction from kHeight: (0,
        // 0) becomes (320, 240), and y = 1 becomes row 0. The result is rounded to whole pixels,
        // so exact expectations are worked out from the returned point and not from the world
        // point.
        const KCameraViewInfo *v = host_->viewInfo();
        const float world[4] = {float(p.x), float(p.y), float(p.z), 1.f};
        const auto eye = opengl::transformVector(v->modelView().data(), world);
        const auto clip = opengl::transformVector(v->projection().data(), eye.data());
        const float x = clip[0] / clip[3], y = clip[1] / clip[3];
        return QPoint(int(std::lround((x * 0.5 + 0.5) * kWidth)), int(std::lround(kHeight - (y * 0.5 + 0.5) * kHeight)));
    }

    // A point of the handle frame (handle units) in the world, for a handle
    // at the origin with the object's axes.
    vyrVector handlePoint(double x, double y, double z)
    {
        // The handle is drawn at a constant size on screen, so one handle unit has a different
        // world length for each camera distance. The scale is taken at the origin, so the result
        // does not fit a handle whose pivot has moved.
        const double s = host_->viewInfo()->unitSizeAt({0, 0, 0});
        return {x * s, y * s, z * s};
    }

    QWidget *viewport() { return host_->viewport(); }
    void press(const QPoint &p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, m, p);
    }
    // The event is built by hand because QTest::mouseMove() takes neither modifiers nor held
    // buttons. A move event has no button of its own, so the left button appears just in the set
    // of held buttons, which marks it as a drag. sendEvent() returns after delivery, so tests can
    // check the result at once.
    void move(const QPoint &p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, p, viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, m);
        QCoreApplication::sendEvent(viewport(), &e);
    }
    // This is the same event as in move() but with no button held, so it counts as pointing and
    // not as dragging.
    void hover(const QPoint &p)
    {
        QMouseEvent e(QEvent::MouseMove, p, viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &e);
    }
    void release(const QPoint &p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseRelease(viewport(), Qt::LeftButton, m, p);
    }

    // Rows and columns of the pick pass that show the channel's colour.
    QRect pickedArea(int channel)
    {
        // Reading the framebuffer back needs its context to be current on this thread.
        host_->glContext()->makeCurrent();
        const QImage image = host_->glWidget()->pickFramebuffer()->toImage();
        // The rectangle starts out null and grows by one pixel for each match, ending as the
        // bounding box of the channel. With no match it stays null, which callers detect with
        // isEmpty(). The comparison masks out alpha and takes the remaining 24 bits as the channel
        // number, so channel 32 is the colour 0x000020.
        QRect area;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFFu) == unsigned(channel))
                    area |= QRect(x, y, 1, 1);
        return area;
    }

    std::string exe_, scene_;
    // Members are destroyed in reverse order of declaration, so the engine, declared before the
    // host and the manipulator, outlives both even without TearDown().
    testsupport::ApiPtr api_;
    std::unique_ptr<KRealtimeToolHost> host_;
    std::shared_ptr<KManipulator> manipulator_;
};

// The world direction of the engine camera's ray through a window point,
// from the pinhole model: the camera looks along -z of its frame.
vyrVector rayDirection(const vyrVector &right, const vyrVector &up, const vyrVector &forward, double halfH,
                       double px, double py)
{
    // halfH is half the height of the view at distance 1, and the width follows from the aspect:
    // 640 / 480 makes halfW 4/3 of halfH. The three axes must be perpendicular unit vectors.
    const double halfW = halfH * kWidth / kHeight;
    // The window centre (320, 240) gives (0, 0) and so the forward axis itself. Row 0 gives
    // +halfH, since window y runs downwards.
    const double sx = (2 * px / kWidth - 1) * halfW, sy = (1 - 2 * py / kHeight) * halfH;
    vyrVector d = right * sx + up * sy + forward;
    // The result has unit length, so multiplying it by a distance gives a point at that distance
    // from the eye, not a point on a plane facing the camera.
    return d.normalize();
}

} // namespace

TEST_F(ManipulatorHost, PressOnTheYArrowPicksItsChannelAndADragMovesAlongIt)
{
    auto *point = static_cast<KManipulatorPoint *>(only(KManipulator::PointTool));
    // The point 1.25 handle units up the y axis lies on the arrow's pickable part.
    const QPoint arrow = project(handlePoint(0, 1.25, 0));
    QSignalSpy started(manipulator_.get(), &KManipulator::moveStarted);
    press(arrow);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(point->activeChannel(), KManipulatorHandle::ArrowY);
    // Other tests compare this same call with ArrowY, so the literal also pins the number behind
    // that name.
    EXPECT_EQ(manipulator_->activeHandleChannel(), 32);
    EXPECT_TRUE(manipulator_->isMoving());

    constexpr int kPixels = 40;
    QSignalSpy updated(manipulator_.get(), &KManipulator::updated);
    // Window y grows downwards, so subtracting 40 pixels moves the pointer up, towards positive
    // world y.
    move(arrow - QPoint(0, kPixels));
    release(arrow - QPoint(0, kPixels));
    EXPECT_GE(updated.count(), 2);
    EXPECT_FALSE(manipulator_->isMoving());

    // The pointer's move carried to the gizmo's distance along the engine's
    // rays, of which the Y arrow keeps the y component.
    const vyrVector eye{7, 0, 7};
    vyrVector forward = vyrVector() - eye;
    forward.normalize();
    const vyrVector up{0, 1, 0};
    // Forward and up are perpendicular unit vectors here, so the cross product, about (0.707, 0,
    // -0.707), has unit length without normalising.
    const vyrVector right = forward.cross(up);
    const double depth = eye.length();
    // Element 5 of a symmetric perspective matrix is the cotangent of half the vertical field of
    // view. Its reciprocal is the half height of the view at distance 1, as rayDirection()
    // expects.
    const double halfH = 1.0 / host_->viewInfo()->projection()[5];
    const vyrVector a = rayDirection(right, up, forward, halfH, arrow.x(), arrow.y());
    const vyrVector b = rayDirection(right, up, forward, halfH, arrow.x(), arrow.y() - kPixels);
    const double expected = depth * (b.y - a.y);
    // The tolerance below is relative, so this first makes sure that the expected move is large
    // enough to mean something.
    EXPECT_GT(expected, 0.5);
    EXPECT_NEAR(manipulator_->pivot().y, expected, 1e-3 * expected);
    EXPECT_EQ(manipulator_->pivot().x, 0.0);
    EXPECT_EQ(manipulator_->pivot().z, 0.0);
}

TEST_F(ManipulatorHost, LocalAndGlobalAxesOfATurnedObject)
{
    only(KManipulator::PointTool);
    vyrMatrix object;
    // A quarter turn about z puts the object's y axis on the world's x axis. Local and global
    // arrows are then perpendicular, and a mix-up of the two modes cannot pass.
    object.rotate_deg(0, 0, 90);
    manipulator_->setObjectMatrix(object);
    const vyrVector localY = manipulator_->orientation().transform_dir(vyrVector(0, 1, 0));
    ASSERT_GT(std::fabs(localY.x), 0.99) << "the object's y axis lies along the world's x";
    const double s = host_->viewInfo()->unitSizeAt({0, 0, 0});

    struct Case {
        bool global;
        vyrVector arrowAxis;
    };
    for (const Case &c : {Case{false, localY}, Case{true, vyrVector(0, 1, 0)}}) {
        // The previous round dragged the pivot away, while the projections below assume a handle
        // at the origin.
        manipulator_->setPivot({});
        // Emitting the controller's signal stands in for a click on its button. emit expands to
        // nothing, so the conditional simply chooses which signal function is called.
        emit c.global ? manipulator_->controller()->globalClicked() : manipulator_->controller()->localClicked();
        const QPoint arrow = project(c.arrowAxis * (1.25 * s));
        // The point at 2.0 units serves to find the arrow's direction on screen. The drag is twice
        // the step from 1.25 to 2.0, so it stays on the arrow's line for either axis.
        const QPoint tip = project(c.arrowAxis * (2.0 * s));
        press(arrow);
        ASSERT_EQ(manipulator_->activeHandleChannel(), KManipulatorHandle::ArrowY) << "global " << c.global;
        // Along the arrow on screen, away from the centre.
        const QPoint along = (tip - arrow) * 2;
        move(arrow + along);
        release(arrow + along);
        vyrVector moved = manipulator_->pivot();
        ASSERT_GT(moved.length(), 0.1) << "global " << c.global;
        // With unit length, a dot product of 1 checks direction and sign together; a move the
        // wrong way along the arrow would give -1.
        moved.normalize();
        EXPECT_NEAR(moved.dot(c.arrowAxis), 1.0, 1e-9) << "the move follows the arrow exactly, global " << c.global;
    }
}

TEST_F(ManipulatorHost, APressBesideTheHandlesChangesNothing)
{
    only(KManipulator::PointTool);
    QSignalSpy started(manipulator_.get(), &KManipulator::moveStarted);
    QSignalSpy updated(manipulator_.get(), &KManipulator::updated);
    // The camera looks at the origin, so the centre is at (320, 240) and this point at (570, 420).
    // The drag ends at (600, 450), still inside the 640 by 480 view but clear of the handles.
    const QPoint empty = project(handlePoint(0, 0, 0)) + QPoint(250, 180);
    press(empty);
    move(empty + QPoint(30, 30));
    release(empty + QPoint(30, 30));
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_FALSE(manipulator_->isMoving());
    EXPECT_EQ(manipulator_->pivot(), vyrVector());
    // A press at the very corner reads only what lies inside the framebuffer.
    press(QPoint(0, 0));
    release(QPoint(0, 0));
    EXPECT_EQ(started.count(), 0);
}

TEST_F(ManipulatorHost, RingDragsSnapToFifteenDegreesWithShift)
{
    only(KManipulator::PointTool);
    // The signed turn about z after a pointer turn of `turn` window degrees
    // around the handle, starting on the Z ring.
    auto ringTurn = [&](double turn, Qt::KeyboardModifiers modifiers) {
        // Each call starts again from the identity, so the angle read at the end is that of this
        // drag alone and not a sum with earlier ones.
        manipulator_->setObjectMatrix(vyrMatrix());
        const QPoint centre = project(handlePoint(0, 0, 0));
        // Both coordinates are about 1.06, which puts the point at 45 degrees on a circle of
        // radius 1.5, away from the places where the arrows cross it.
        const double c = std::cos(deg(45)) * 1.5;
        const QPoint onRing = project(handlePoint(c, c, 0));
        // The start point is taken relative to the centre and rotated in window coordinates. As y
        // runs downwards there, a positive turn looks clockwise on screen.
        const double x = onRing.x() - centre.x(), y = onRing.y() - centre.y(), r = deg(turn);
        const QPoint turned = centre + QPoint(int(std::lround(x * std::cos(r) - y * std::sin(r))),
                                              int(std::lround(x * std::sin(r) + y * std::cos(r))));
        press(onRing);
        EXPECT_EQ(manipulator_->activeHandleChannel(), KManipulatorHandle::RingZ);
        // The modifiers travel with the move and the release, while the press is sent without
        // them. Snapping thus depends on the keys held during the drag.
        move(turned, modifiers);
        release(turned, modifiers);
        const vyrMatrix o = manipulator_->orientation();
        EXPECT_NEAR(o.m[10], 1.0, 1e-12) << "a turn about z only";
        // The angle comes from the first two matrix elements, which hold the cosine and the sine
        // once the check above has shown a pure turn about z.
        return std::atan2(o.m[1], o.m[0]) * 180 / M_PI;
    };
    // The z axis points towards this viewer: the object turns against the
    // window angle.
    EXPECT_NEAR(ringTurn(22, Qt::ShiftModifier), -15.0, 1e-9);
    // The range leaves out -15 and -30, so it shows that nothing snaps without Shift. It is not an
    // exact -22 because the window points are rounded and the ring is seen at a slant.
    const double free = ringTurn(22, Qt::NoModifier);
    EXPECT_LT(free, -20.0);
    EXPECT_GT(free, -24.0);
    // From behind, the axis points away and the same pointer turn goes the
    // other way.
    lookFrom({-7, 0, -7}, {0, 1, 0});
    EXPECT_NEAR(ringTurn(22, Qt::ShiftModifier), 15.0, 1e-9);
}

TEST_F(ManipulatorHost, WithoutTranslationTheArrowsCannotBePicked)
{
    only(KManipulator::PointTool);
    const QPoint arrow = project(handlePoint(0, 1.25, 0));
    manipulator_->setTranslationVisible(false);
    QSignalSpy started(manipulator_.get(), &KManipulator::moveStarted);
    press(arrow);
    release(arrow);
    EXPECT_EQ(started.count(), 0);
    manipulator_->setTranslationVisible(true);
    // The same pixel is pressed as before, so the different outcome comes from the visibility
    // alone. The spy still stands at 0, so the count of 1 belongs to this press.
    press(arrow);
    release(arrow);
    EXPECT_EQ(started.count(), 1);
}

TEST_F(ManipulatorHost, HandleKeepsItsSizeOnScreenWhenTheCameraDollies)
{
    only(KManipulator::PointTool);
    auto measure = [&] {
        // pickedArea() reads what the last pick pass left behind, so the pointer first moves over
        // the arrow to have the pass drawn for the current camera.
        hover(project(handlePoint(0, 1.25, 0)));
        return pickedArea(KManipulatorHandle::ArrowY);
    };
    const QRect far = measure();
    // The eye comes from about 9.9 units away to about 4.2. A handle of fixed world size would
    // appear more than twice as large, far outside the two pixels allowed below.
    lookFrom({3, 0, 3}, {0, 1, 0});
    const QRect near = measure();
    ASSERT_FALSE(far.isEmpty());
    ASSERT_FALSE(near.isEmpty());
    EXPECT_GT(far.height(), 60);
    EXPECT_NEAR(near.height(), far.height(), 2);
    EXPECT_NEAR(near.width(), far.width(), 2);
}

TEST_F(ManipulatorHost, PlanarCornerDragResizesFourByTwoToFiveByThree)
{
    auto *planar = static_cast<KManipulatorPlanar *>(only(KManipulator::PlanarTool));
    planar->setSize(4, 2);
    // The camera looks straight down on the rectangle, so the up vector must lie in the xz plane;
    // y would be parallel to the view direction.
    lookFrom({0, 14, 0}, {0, 0, -1});
    // Corner 3 at (-h/2, 0, w/2); the drag moves it by (-1, 0, 1).
    const QPoint from = project({-1, 0, 2});
    const QPoint to = project({-2, 0, 3});
    press(from);
    ASSERT_EQ(planar->activeHandle(), &planar->handle(KManipulatorPlanar::Corner3));
    EXPECT_EQ(planar->handle(KManipulatorPlanar::Centre).channel(), KManipulatorHandle::Suppressed);
    move(to);
    release(to);
    // The pointer's move carried to the centre's distance along the engine's
    // rays: corner 3 grows the width by d.z and the height by -d.x.
    const vyrVector forward{0, -1, 0}, up{0, 0, -1}; // the camera at (0, 14, 0)
    // This cross product is (1, 0, 0): window right is world +x, and window up is world -z.
    const vyrVector right = forward.cross(up);
    const double halfH = 1.0 / host_->viewInfo()->projection()[5];
    const vyrVector d = (rayDirection(right, up, forward, halfH, to.x(), to.y()) -
                         rayDirection(right, up, forward, halfH, from.x(), from.y())) * 14.0;
    EXPECT_NEAR(planar->width(), 4 + d.z, 1e-4);
    EXPECT_NEAR(planar->height(), 2 - d.x, 1e-4);
    // The checks above use the drag as rounded to pixels. These compare with the round numbers, d
    // of about (-1, 0, 1) giving 4 + 1 and 2 + 1, and so need a wider tolerance.
    EXPECT_NEAR(planar->width(), 5.f, 0.1f);
    EXPECT_NEAR(planar->height(), 3.f, 0.1f);
    // The opposite corner stays where it was.
    const vyrVector corner0 = manipulator_->pivot() + planar->handle(KManipulatorPlanar::Corner0).offset;
    // The pivot moves by half the drag, about (-0.5, 0, 0.5), and the offset of corner 0 grows
    // from (1, 0, -2) to (1.5, 0, -2.5). Their sum stays at (1, 0, -2).
    EXPECT_NEAR(corner0.x, 1.0, 1e-4);
    EXPECT_NEAR(corner0.z, -2.0, 1e-4);

    // With Alt the rectangle grows on both sides and the centre stays.
    manipulator_->setObjectMatrix(vyrMatrix());
    // With the matrix reset and the first size restored, corner 3 is back under the pixel stored
    // in `from`, which can be pressed again.
    planar->setSize(4, 2);
    press(from);
    ASSERT_EQ(planar->activeHandle(), &planar->handle(KManipulatorPlanar::Corner3));
    move(to, Qt::AltModifier);
    release(to, Qt::AltModifier);
    // Each side takes the full drag, so the growth doubles: about 4 + 2 = 6 wide and 2 + 2 = 4
    // high.
    EXPECT_NEAR(planar->width(), 4 + 2 * d.z, 1e-4);
    EXPECT_NEAR(planar->height(), 2 - 2 * d.x, 1e-4);
    EXPECT_EQ(manipulator_->pivot(), vyrVector());
}

TEST_F(ManipulatorHost, ShapesDrawOnlyInTheirOwnPass)
{
    only(KManipulator::PlanarTool);
    auto *box = static_cast<KManipulatorBox *>(manipulator_->tool(KManipulator::BoxTool));
    // The box is enabled on top of the planar tool, without only(), so two shape tools are on
    // while the passes are painted.
    box->setEnabled(true);
    box->setSize(3, 4);
    // The edge is the diagonal of the size, the root of 3 * 3 + 4 * 4.
    EXPECT_FLOAT_EQ(box->edge(), 5.f);
    const auto b = box->bounds();
    EXPECT_LE(b[0], -5.0);
    EXPECT_GE(b[3], 5.0);
    // Both passes draw without GL errors and leave the matrix stack as found.
    ASSERT_TRUE(host_->prepareGL());
    // The depth is read after prepareGL(), so the comparison covers the two paint calls and
    // nothing before them.
    const int depth = host_->glContext()->stackDepth();
    host_->toolScene()->glOverlay()->paint(nullptr, false);
    host_->toolScene()->glOverlay()->paint(nullptr, true);
    EXPECT_EQ(host_->glContext()->stackDepth(), depth);
    EXPECT_TRUE(host_->glContext()->checkError(__LINE__, __FILE__));
}

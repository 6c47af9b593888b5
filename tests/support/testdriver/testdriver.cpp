/*
 * Drives the viewer's main window from inside its own process by a script of text lines, and
 * writes what it finds to a report file beside the script. The constructor reads the script,
 * answers message boxes by a hook and starts a timer; step() then runs lines one after another
 * until one of them arms waitFor(), whose poll starts step() again once its condition holds.
 * Signals for loading, progress and swapped frames fill counters and times as they happen, and
 * later commands only print them. Pointer commands place themselves by fractions of the view and
 * send events to the top-level window. A failure writes its reason, skips the remaining lines and
 * ends the event loop with code 3.
 */
#include "support/testdriver/testdriver.h"
#include "support/testdriver/processclock.h"

#include <cmath>
#include <ctime>
#include <memory>

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QOpenGLWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include "kscene/camera/kcameracontext.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/studios/ui/collapsiblelistview.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/viewertoolhost.h"
#include "kscene/manipulators/handles/kmanipulator.h"
#include "kscene/manipulators/handles/kmanipulatorbox.h"
#include "kscene/manipulators/handles/kmanipulatorcylinder.h"
#include "kscene/manipulators/handles/kmanipulatorhandle.h"
#include "kscene/manipulators/handles/kmanipulatorplanar.h"
#include "kscene/manipulators/handles/kmanipulatorpoint.h"
#include "vyrrender/render/vyrrenderers.h"
#include "viewer/windows/kpresentationmodewidget.h"
#include "viewer/windows/presentation/kcontainerwidget.h"
#include "viewer/windows/presentation/kgrouplistwidget.h"
#include "viewer/windows/presentation/ktouchpresentationwidget.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "vyrcore/kundostack.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/windows/overlaytextpainter.h"
#include "viewer/windows/realtimescene.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/welcomepages.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace viewer {

namespace {

// The word for a box's kind in the report. A value outside the four cases falls through to the
// plain word "box", so a line is still written.
const char *boxKind(KMessageBox::Kind kind)
{
    switch (kind) {
    case KMessageBox::Kind::Critical:
        return "critical";
    case KMessageBox::Kind::Warning:
        return "warning";
    case KMessageBox::Kind::Question:
        return "question";
    case KMessageBox::Kind::Information:
        return "information";
    }
    return "box";
}

// Report values stay on one line.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Chooses the button that stands in for the user's click: the request's own default first, then
// the lowest button bit on offer, then Ok. With Yes (0x4000) and No (0x10000) and no default, the
// answer is Yes.
QMessageBox::StandardButton defaultAnswer(const KMessageBox::Request &request)
{
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    // The button flags are single bits, so doubling visits each possible button once, from the
    // lowest to LastButton.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (request.buttons & bit)
            return QMessageBox::StandardButton(bit);
    return QMessageBox::Ok;
}

} // namespace

// Gives null when the variable is unset or empty, so an ordinary run has no driver. Otherwise the
// window becomes the driver's parent and deletes it.
TestDriver *TestDriver::createFromEnvironment(MainWindow *window)
{
    const QString path = qEnvironmentVariable(kScriptVariable);
    if (path.isEmpty())
        return nullptr;
    return new TestDriver(window, path);
}

// The order matters here: the report file is open before the hook and signals that write to it are
// set up, and the search for "first-shown" is done before any line runs.
TestDriver::TestDriver(MainWindow *window, const QString &scriptPath) : QObject(window), m_window(window)
{
    // Only a whole number above 1 changes the scale. An unset, unreadable or smaller value leaves
    // the default, so waits can be lengthened but not cut short.
    bool scaled = false;
    const int scale = qEnvironmentVariableIntValue(kWaitScaleVariable, &scaled);
    if (scaled && scale > 1)
        m_waitScale = scale;
    // A script that can't be opened leaves m_lines empty, which fails at the end of the
    // constructor. An existing but empty file splits into one empty line, so it runs and reports
    // "done".
    QFile script(scriptPath);
    if (script.open(QIODevice::ReadOnly | QIODevice::Text))
        m_lines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
    // The report takes the script's path with ".out" added. Truncating drops the lines of an
    // earlier run, so a reader can't take an old "done" for this one.
    m_out.setFileName(scriptPath + QStringLiteral(".out"));
    m_out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    // Message boxes are answered here without a user, and the count lets "wait-box" notice them.
    // The hook holds this object's pointer, which is why the destructor has to remove it.
    KMessageBox::setAnswerHook([this](const KMessageBox::Request &request) {
        ++m_boxes;
        report(QStringLiteral("box %1 %2 | %3")
                   .arg(QLatin1String(boxKind(request.kind)), oneLine(request.title), oneLine(request.text)));
        return defaultAnswer(request);
    });
    // Each step runs from a timer event, as a user's input comes from the
    // top-level loop: run inside a queued call's delivery, the nested loops
    // of some steps (a drag, a wait) held back the program's own queued
    // calls, and a drag then showed a few frames a second at random.
    m_nextStep.setSingleShot(true);
    m_nextStep.setInterval(0);
    connect(&m_nextStep, &QTimer::timeout, this, &TestDriver::step);
    // Looks at the pending condition every 20 ms while the event loop goes on running, so the
    // program can work towards it.
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        // The condition is tested before the deadline, so one that has come true by a late tick
        // still passes. Both m_until and the poll are cleared before the next step starts, since
        // step() takes either one as a wait still pending.
        if (m_until && m_until()) {
            m_until = nullptr;
            m_poll.stop();
            m_nextStep.start();
        } else if (vyr_get_time() > m_deadline) {
            m_until = nullptr;
            m_poll.stop();
            fail(QStringLiteral("timeout ") + m_current);
        }
    });
    // The filter is there to see the welcome window's first paint, which eventFilter() times.
    if (window && window->welcomeWindow())
        window->welcomeWindow()->installEventFilter(this);
    // The bar may be missing, with or without a welcome window. Progress is then not recorded, and
    // loading is still timed.
    QProgressBar *bar = window && window->welcomeWindow() ? window->welcomeWindow()->findChild<QProgressBar *>() : nullptr;
    if (window && window->scene()) {
        connect(window->scene(), &Scene::loaded, this, [this, bar] {
            // Only the first load sets the time and notes whether the view's GL widget was ready
            // by then. Later loads leave both alone but still update the bar's final value below.
            if (m_loadedAt < 0) {
                m_loadedAt = sinceProcessStart();
                const auto *gl = qobject_cast<QOpenGLWidget *>(viewport());
                m_viewReadyAtLoad = gl && gl->isValid();
            }
            if (bar)
                m_progressAtLoad = bar->value();
        });
        if (bar)
            connect(bar, &QProgressBar::valueChanged, this, [this](int value) {
                // Each entry pairs the load phase with the bar's value, so phase 2 at 40 is kept
                // as "2:40".
                m_progress.append(QStringLiteral("%1:%2").arg(m_window->scene()->loadPhase()).arg(value));
            });
    }
    // A view's frame is on screen once its window has swapped after the
    // repaint that drew it.
    if (auto *gl = qobject_cast<QOpenGLWidget *>(viewport())) {
        connect(gl, &QOpenGLWidget::frameSwapped, this, &TestDriver::onFrameSwapped);
        // The view makes its framebuffer anew (on a resize).
        connect(gl, &QOpenGLWidget::resized, this, [this] {
            // Counts only framebuffers made between the end of loading and the first picture,
            // where making one anew delays what the user is waiting for.
            if (m_loadedAt >= 0 && m_pictureAt < 0)
                ++m_viewRemade;
        });
    }
    // The first swap can come long before the script reaches its "first-shown" line, so the script
    // is searched ahead to know whether that moment has to be grabbed. A commented-out line starts
    // with '#' and doesn't match.
    for (const QString &line : qAsConst(m_lines))
        if (line.trimmed().startsWith(QLatin1String("first-shown")))
            m_grabFirstShown = true;
    if (m_lines.isEmpty())
        fail(QStringLiteral("no script at ") + scriptPath);
    else
        m_nextStep.start();
}

// The hooks are set through static functions and don't go away with this object. Left in place,
// the message box hook would call into a deleted driver.
TestDriver::~TestDriver()
{
    KMessageBox::setAnswerHook(nullptr);
    KFileDialog::setAnswerHook(nullptr);
}

// Times the welcome window's first paint and no later one, as m_splashAt is negative only until
// then. The event is passed on to the base class, so the window still paints.
bool TestDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_splashAt < 0 && m_window && watched == m_window->welcomeWindow())
        m_splashAt = sinceProcessStart();
    return QObject::eventFilter(watched, event);
}

// Runs after each swap of the view and keeps three separate records: the first swap with a
// rendered picture, the first swap of any kind, and the running count of new frames that tumble()
// reads.
void TestDriver::onFrameSwapped()
{
    RealtimeScene *scene = m_window->centralView() ? m_window->centralView()->realtimeScene() : nullptr;
    QWidget *view = viewport();
    if (!scene || !view)
        return;
    // Timed before the grab below, which reads the window back.
    if (m_pictureAt < 0 && scene->hasPicture()) {
        // The thread's CPU time is that of the thread running this slot, while the process figure
        // covers all threads. Comparing them shows how much of the work before the first picture
        // was done elsewhere.
        m_pictureAt = sinceProcessStart();
        m_pictureGuiCpu = threadCpuSeconds();
        m_pictureCpu = processCpuSeconds();
        m_pictureRss = peakResidentMiB();
        m_overlayAtPicture = m_window->centralView()->hasPresentationWidget();
    }
    if (!m_shown) {
        // Set whether or not a grab follows, so only the very first swap is ever captured, even if
        // no picture had been rendered by then.
        m_shown = true;
        if (m_grabFirstShown && m_window->windowHandle()) {
            // The grab names the top-level window's id, so the view's corner has to be given in
            // that window's coordinates.
            const QPoint at = view->mapTo(m_window, QPoint(0, 0));
            m_firstShown = m_window->windowHandle()
                               ->screen()
                               ->grabWindow(m_window->winId(), at.x(), at.y(), view->width(), view->height())
                               .toImage();
        }
    }
    // A swap may show the same frame again, so only a changed counter is taken as a new one.
    // Several frames painted between two swaps count once, as only the last reached the screen.
    // The time added runs from the start of the paint to this swap.
    if (scene->newFramesPainted() != m_framesAtSwap) {
        m_framesAtSwap = scene->newFramesPainted();
        ++m_newFramesShown;
        m_showSeconds += vyr_get_time() - scene->lastPaintStart();
    }
}

// A steady drag round the view's middle; the frames painted meanwhile and
// the mean time of a repaint.
void TestDriver::tumble(double seconds)
{
    RealtimeScene *scene = m_window->centralView() ? m_window->centralView()->realtimeScene() : nullptr;
    QWidget *view = viewport();
    if (!scene || !view) {
        report(QStringLiteral("tumble none"));
        return;
    }
    // The drag begins at the middle and the path computed below also starts there, so the press is
    // not followed by a jump.
    const QPointF centre(0.5, 0.5);
    sendMouse(QEvent::MouseMove, centre, Qt::NoButton, Qt::NoButton);
    sendMouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    // The totals run for the program's whole life. Their values at the start are subtracted later,
    // so only frames from this drag are counted.
    const int frames0 = m_newFramesShown;
    const double shown0 = m_showSeconds;
    const double start = vyr_get_time();
    // The moves come from a timer, as a window system's come from its
    // queue: between them the thread sleeps, and a busy wait would take
    // the time that painting needs.
    QEventLoop loop;
    QTimer mover;
    // A coarse timer may drift to share wake-ups with others, which would make the 10 ms moves
    // uneven and disturb the measured rate.
    mover.setTimerType(Qt::PreciseTimer);
    mover.setInterval(10);
    int step = 0;
    // The lambda refers to local variables. That holds because loop.exec() below doesn't return
    // until the drag is over, and the timer is stopped right after.
    connect(&mover, &QTimer::timeout, &loop, [&] {
        // The time is checked on a tick before a move is sent, so the drag lasts at least the time
        // asked for and ends up to a tick late, or more if painting holds the thread.
        if (vyr_get_time() - start >= seconds) {
            loop.quit();
            return;
        }
        // Round and round, a step every 10 ms.
        const double angle = ++step * 0.01 * 2.0;
        // Traces an ellipse through the middle: at angle 0 the offset is (0, 0), at a quarter turn
        // (0.2, 0.1), at a half turn (0, 0.2). The pointer thus stays within 0.3 to 0.7 across and
        // 0.5 to 0.7 down. At 0.02 radians a step, a full turn takes about 314 moves.
        sendMouse(QEvent::MouseMove, centre + QPointF(0.2 * std::sin(angle), 0.1 * (1.0 - std::cos(angle))),
                  Qt::NoButton, Qt::LeftButton);
    });
    mover.start();
    loop.exec();
    mover.stop();
    // Taken before the release is sent, so what the program does on release is not counted in the
    // frame rate.
    const double elapsed = vyr_get_time() - start;
    sendMouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    const int shown = m_newFramesShown - frames0;
    // With 120 new frames in 4 seconds whose paints took 1.2 seconds together, the line reads
    // fps=30.00 and paint_ms=10.00. Without a new frame the mean has no divisor and is given as
    // -1.
    report(QStringLiteral("tumble view=%1x%2 fps=%3 paint_ms=%4 paints=%5")
               .arg(view->width())
               .arg(view->height())
               .arg(shown / elapsed, 0, 'f', 2)
               .arg(shown > 0 ? (m_showSeconds - shown0) * 1000.0 / shown : -1.0, 0, 'f', 2)
               .arg(shown));
}

// Each line is flushed at once, so another process can follow the report while the script runs,
// and lines already written survive a crash. If the file couldn't be opened, reports are dropped
// and the script goes on.
void TestDriver::report(const QString &line)
{
    if (!m_out.isOpen())
        return;
    m_out.write(line.toUtf8() + '\n');
    m_out.flush();
}

// Moving m_next past the last line stops the script even if a step is still queued, and m_failed
// keeps "done" out of the report. The exit code tells the caller of the program about the failure.
void TestDriver::fail(const QString &why)
{
    report(why);
    m_failed = true;
    m_next = m_lines.size();
    QCoreApplication::exit(3);
}

// Only arms the wait and returns at once; step() sees it and stops running lines. The condition is
// first tested by the poll, about 20 ms later. With a scale of 4, a wait of 30 seconds gives up
// after 120.
void TestDriver::waitFor(double seconds, std::function<bool()> done)
{
    m_until = std::move(done);
    m_deadline = vyr_get_time() + seconds * m_waitScale;
    m_poll.start();
}

void TestDriver::step()
{
    // Lines that don't wait run one after another within a single call. The index moves on before
    // the line runs, so the step after a wait resumes with the line that follows it.
    while (m_next < m_lines.size()) {
        QString line = m_lines.at(m_next++);
        // A '#' starts a comment anywhere in the line, so "sleep 500 # settle" runs as "sleep
        // 500", and an argument can't contain that character.
        const int comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Kept for the poll, which names this line if its wait times out after runLine() has
        // returned.
        m_current = line;
        runLine(line);
        // A wait resumes the script from its poll.
        if (m_failed || m_until || m_poll.isActive())
            return;
    }
    // Written only when every line has run without a failure, so its absence marks a run that
    // failed or was cut off. The program stays open after it unless the script closed it.
    if (!m_failed)
        report(QStringLiteral("done"));
}

// The widget the scene is drawn in, or null while any link on the way to it is missing. Callers
// test for null, since a script may run before the view exists.
QWidget *TestDriver::viewport() const
{
    CentralWidget *central = m_window ? m_window->centralView() : nullptr;
    return central && central->view() ? central->view()->viewport() : nullptr;
}

// Gives 0 when there is no realtime scene yet, so "wait-frames" started that early counts from the
// first frame painted.
int TestDriver::paintedFrames() const
{
    CentralWidget *central = m_window ? m_window->centralView() : nullptr;
    return central && central->realtimeScene() ? central->realtimeScene()->paintedFrames() : 0;
}

// Turns a part's name into a point in the handle's own units and leaves the projection to the
// overload below. An unknown name gives false and leaves the fraction untouched.
bool TestDriver::handlePoint(int index, const QString &part, QPointF &fraction) const
{
    // Ring points sit midway between two axes, away from the arrows: 1.0607 is 1.5 divided by the
    // square root of 2, so (0, 1.0607, 1.0607) is 1.5 units from the centre. Each ring is named
    // for the axis it turns about, whose coordinate is therefore 0.
    static const struct {
        const char *name;
        vyrVector local;
    } kParts[] = {
        // The arrows' cones lie 1.7 to 2 handle units out along their axes;
        // the rings, 1.5 units round, about them.
        {"centre", {0, 0, 0}}, {"x", {1.85, 0, 0}}, {"y", {0, 1.85, 0}}, {"z", {0, 0, 1.85}},
        {"ringx", {0, 1.0607, 1.0607}}, {"ringy", {1.0607, 0, 1.0607}}, {"ringz", {1.0607, 1.0607, 0}},
    };
    for (const auto &p : kParts)
        if (part == QLatin1String(p.name))
            return handlePoint(index, p.local, fraction);
    return false;
}

// Finds the handle with the given number, places a point of its frame in the scene and projects it
// to the picture. It returns false when something it needs is missing, when there are too few
// handles, or when the point can't be projected.
bool TestDriver::handlePoint(int index, const vyrVector &local, QPointF &fraction) const
{
    CentralWidget *central = m_window ? m_window->centralView() : nullptr;
    ViewerToolHost *host = central ? central->toolHost() : nullptr;
    vyrRT_api *api = m_window && m_window->scene() ? m_window->scene()->renderApi() : nullptr;
    // The projection gives pixels of the rendered picture, which may differ in size from the
    // widget. Dividing by the render size gives a fraction that sendMouse() can apply to the
    // widget: pixel (640, 180) of 1280x720 becomes (0.5, 0.25).
    const QSize render = central && central->realtimeScene() ? central->realtimeScene()->renderSize() : QSize();
    if (!host || !api || render.isEmpty())
        return false;
    // Handles are numbered from 0 through all active manipulators, and within each in the fixed
    // tool order of the loop below.
    int n = 0;
    for (const std::shared_ptr<KManipulator> &m : host->activeManipulators())
        for (int id : {KManipulator::PlanarTool, KManipulator::CylinderTool, KManipulator::PointTool,
                       KManipulator::BoxTool}) {
            KManipulatorTool *tool = m->tool(id);
            // A disabled tool takes no numbers, so the index of a later handle shifts when a tool
            // before it is switched on or off.
            if (!tool || !tool->isEnabled())
                continue;
            std::vector<KManipulatorHandle *> handles;
            // The planar tool has several handles and the others one each, reached through
            // different members. The cast finds out which kind it is, so the numbering loop can
            // treat them alike.
            if (auto *planar = dynamic_cast<KManipulatorPlanar *>(tool))
                for (int i = 0; i < KManipulatorPlanar::HandleCount; ++i)
                    handles.push_back(&planar->handle(i));
            else if (auto *box = dynamic_cast<KManipulatorBox *>(tool))
                handles.push_back(&box->handle());
            else if (auto *cylinder = dynamic_cast<KManipulatorCylinder *>(tool))
                handles.push_back(&cylinder->handle());
            else if (auto *point = dynamic_cast<KManipulatorPoint *>(tool))
                handles.push_back(&point->handle());
            for (KManipulatorHandle *handle : handles) {
                // The count has to move on for each handle passed over. For index 2 it is compared
                // as 0, 1 and then 2, which picks the third handle.
                if (n++ != index)
                    continue;
                // As the handle is drawn: its frame, at its size on screen.
                const vyrVector at = tool->handlePosition(*handle);
                const vyrVector scaled = local * double(tool->unitSizeAt(at));
                // For a tool that follows the object, the offset is turned by the rotation so far,
                // including the drag in progress, and then by the parent's rotation. A tool on
                // world axes uses the scaled offset as it is.
                const vyrMatrix frame = m->rotationDelta() * m->orientation();
                const vyrVector offset =
                    tool->worldAxes() ? scaled : m->parentRotation().transform_dir(frame.transform_dir(scaled));
                double x = 0, y = 0;
                if (!vyr_pixel_location(api->scene_get(), at + offset, &x, &y))
                    return false;
                fraction = QPointF(x / render.width(), y / render.height());
                return true;
            }
        }
    return false;
}

// The window that "close" acts on: the main window once it is visible, before that the welcome
// window. The result may be null.
QWidget *TestDriver::topLevel() const
{
    if (m_window && m_window->isVisible())
        return m_window;
    return m_window ? m_window->welcomeWindow() : nullptr;
}

// Delivered to the top-level window, which finds the widget under the
// pointer as it does for the window system's own events.
void TestDriver::sendMouse(QEvent::Type type, const QPointF &fraction, Qt::MouseButton button,
                           Qt::MouseButtons buttons)
{
    // Without a view or a native window the event is silently dropped, so a script should wait for
    // the window before it uses the pointer.
    QWidget *target = viewport();
    QWindow *window = m_window ? m_window->windowHandle() : nullptr;
    if (!target || !window)
        return;
    // Fractions run from the first to the last pixel: in a view 1280 wide, 0 is pixel 0, 0.5 is
    // pixel 639 and 1 is pixel 1279. Without the minus one, a fraction of 1 would land just
    // outside the widget.
    const QPoint local(int(fraction.x() * (target->width() - 1)), int(fraction.y() * (target->height() - 1)));
    const QPoint inWindow = target->mapTo(m_window, local);
    const QPoint global = target->mapToGlobal(local);
    // The receiver is the window itself, so the local and the window position are the same point.
    // sendEvent() returns after delivery, which is why the event can live on the stack.
    QMouseEvent event(type, inWindow, inWindow, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// A full left click at a point of the given widget: the pointer moves there, presses and releases.
// Like sendMouse(), it does nothing without a native window to deliver to.
void TestDriver::clickAt(QWidget *widget, const QPoint &local)
{
    QWindow *window = m_window ? m_window->windowHandle() : nullptr;
    if (!widget || !window)
        return;
    const QPoint inWindow = widget->mapTo(m_window, local);
    const QPoint global = widget->mapToGlobal(local);
    QMouseEvent move(QEvent::MouseMove, inWindow, inWindow, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QMouseEvent press(QEvent::MouseButtonPress, inWindow, inWindow, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inWindow, inWindow, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    // Work the click has queued is run here, so a report or a line that follows sees its effect.
    QCoreApplication::processEvents();
}

namespace {

// Maps the list names used in scripts to the overlay's widgets. It gives null for an unknown name
// as well as for a missing overlay, and the commands report or treat both as an absent list.
KGroupListWidget *presentationList(KTouchPresentationWidget *touch, const QString &name)
{
    if (!touch)
        return nullptr;
    if (name == QLatin1String("products"))
        return touch->productsList();
    if (name == QLatin1String("components"))
        return touch->componentsList();
    if (name == QLatin1String("materials"))
        return touch->materialsList();
    if (name == QLatin1String("studios"))
        return touch->studiosList();
    return nullptr;
}

} // namespace

// Runs one line, which step() has trimmed and found not empty, so there is a first word. A command
// acts and reports at once, arms a wait that step() then honours, or fails the script.
void TestDriver::runLine(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.first();
    // Reads an optional number. The fallback applies only to a missing word; a word that isn't a
    // number reads as 0. "drag 0.2" therefore goes from (0.2, 0.5) to the default end at (0.6,
    // 0.5).
    auto number = [&](int i, double fallback) { return i < words.size() ? words.at(i).toDouble() : fallback; };
    WelcomeWindow *welcome = m_window ? m_window->welcomeWindow() : nullptr;

    if (command == QLatin1String("wait-page")) {
        const int page = int(number(1, 0));
        // The page number alone is not enough: the welcome window must also be visible and
        // finished with loading, or a page about to be replaced would end the wait.
        waitFor(number(2, 30), [welcome, page] {
            return welcome && welcome->isVisible() && !welcome->isLoading() &&
                   welcome->pages()->currentIndex() == page;
        });
    } else if (command == QLatin1String("wait-shown")) {
        waitFor(number(1, 60), [this, welcome] {
            // With the overlay that follows the first picture.
            return m_window->isVisible() && welcome && !welcome->isVisible() && viewport() &&
                   !m_window->centralView()->presentationWidgetPending();
        });
    } else if (command == QLatin1String("wait-box")) {
        // One more box since the last wait for one.
        waitFor(number(1, 60), [this] {
            if (m_boxes <= m_boxesSeen)
                return false;
            // Takes in all boxes so far, so two that appeared before this check satisfy one wait,
            // not two. A box shown before the wait began still counts if no earlier wait has taken
            // it.
            m_boxesSeen = m_boxes;
            return true;
        });
    } else if (command == QLatin1String("wait-frames")) {
        // The target is set from the count at this moment, so frames painted before the line ran
        // don't satisfy the wait.
        const int target = paintedFrames() + int(number(1, 1));
        waitFor(number(2, 30), [this, target] { return paintedFrames() >= target; });
    } else if (command == QLatin1String("page")) {
        const int index = welcome ? welcome->pages()->currentIndex() : -1;
        const QString error = welcome ? welcome->passwordPage()->errorLabel()->text() : QString();
        report(QStringLiteral("page %1 error=%2").arg(index).arg(error));
    } else if (command == QLatin1String("camera")) {
        KCameraContext *camera = m_window->scene()->cameraContext();
        QStringList values;
        // Six numbers, the position and then the direction. Nine significant digits are enough to
        // tell any two float values apart, so a reader can compare cameras exactly.
        for (const KFloat3 &v : {camera->position(), camera->direction()})
            for (float f : v)
                values << QString::number(double(f), 'g', 9);
        report(QStringLiteral("camera ") + values.join(QLatin1Char(' ')));
    } else if (command == QLatin1String("env-rotation") || command == QLatin1String("env-brightness") ||
               command == QLatin1String("env-backplate")) {
        // As the environment editor does: the current environment's
        // controller, one step on the scene's undo stack; the manager's
        // update pump sends it to the engine.
        vyr::hdri::IEnvManager *manager = m_window->scene() ? m_window->scene()->environmentManager() : nullptr;
        vyr::hdri::KEnvironmentCtrl *controller = manager ? manager->currentController() : nullptr;
        const vyr::hdri::EnvironmentPtr env = controller ? controller->environment() : nullptr;
        if (!env) {
            fail(QStringLiteral("no current environment"));
            return;
        }
        if (command == QLatin1String("env-rotation")) {
            controller->setRotation(float(number(1, 0)));
            // Printed from the environment rather than from the argument, so the line shows the
            // value that was really stored.
            report(QStringLiteral("env-rotation %1").arg(double(env->mapRotation())));
        } else if (command == QLatin1String("env-brightness")) {
            // Read before the change, so the report can give the old value beside the new one.
            const double before = double(env->mapGain());
            controller->setGain(float(number(1, 1)));
            report(QStringLiteral("env-brightness %1 from %2").arg(double(env->mapGain())).arg(before));
        } else {
            // The file is a single word, so its path can't contain spaces. The number after it
            // switches the adjustment on when it isn't 0.
            controller->setBackplate(words.value(1));
            controller->setBackplateAdjust(number(2, 0) != 0);
            report(QStringLiteral("env-backplate %1").arg(env->backplateAdjust() ? 1 : 0));
        }
    } else if (command == QLatin1String("grab")) {
        // What the screen shows, as the window system has it.
        QWidget *target = viewport();
        // Stays null without a view or a native window. The report then says 0x0 and "failed", and
        // no file is written.
        QImage image;
        if (target && m_window->windowHandle()) {
            const QPoint at = target->mapTo(m_window, QPoint(0, 0));
            image = m_window->windowHandle()
                        ->screen()
                        ->grabWindow(m_window->winId(), at.x(), at.y(), target->width(), target->height())
                        .toImage();
        }
        const QString path = words.value(1);
        report(QStringLiteral("grab %1 %2x%3 %4")
                   .arg(path)
                   .arg(image.width())
                   .arg(image.height())
                   .arg(!image.isNull() && image.save(path, "PNG") ? QStringLiteral("ok") : QStringLiteral("failed")));
    } else if (command == QLatin1String("progress")) {
        report(QStringLiteral("progress %1 end=%2").arg(m_progress.join(QLatin1Char(' '))).arg(m_progressAtLoad));
    } else if (command == QLatin1String("view-setup")) {
        CentralWidget *central = m_window->centralView();
        // The first three values were noted while the scene loaded and the first picture came.
        // Only the last is read now, so the two overlay values show whether the overlay was there
        // in time or came later.
        report(QStringLiteral("view-setup ready=%1 remade=%2 overlay_at_picture=%3 overlay=%4")
                   .arg(int(m_viewReadyAtLoad))
                   .arg(m_viewRemade)
                   .arg(int(m_overlayAtPicture))
                   .arg(int(central && central->hasPresentationWidget())));
    } else if (command == QLatin1String("first-shown")) {
        const QString path = words.value(1);
        // Only saves the picture that was taken at the first swap, so the command can stand
        // anywhere in the script and still show that moment.
        report(QStringLiteral("first-shown %1 %2x%3 %4")
                   .arg(path)
                   .arg(m_firstShown.width())
                   .arg(m_firstShown.height())
                   .arg(!m_firstShown.isNull() && m_firstShown.save(path, "PNG") ? QStringLiteral("ok")
                                                                                 : QStringLiteral("none")));
    } else if (command == QLatin1String("frame")) {
        CentralWidget *central = m_window->centralView();
        // Asks the scene for its frame instead of reading the screen as "grab" does, so windows
        // lying over the view don't matter.
        const QImage image = central && central->realtimeScene() ? central->realtimeScene()->frameImage() : QImage();
        const QString path = words.value(1);
        report(QStringLiteral("frame %1 %2x%3 %4")
                   .arg(path)
                   .arg(image.width())
                   .arg(image.height())
                   .arg(!image.isNull() && image.save(path, "PNG") ? QStringLiteral("ok") : QStringLiteral("failed")));
    } else if (command == QLatin1String("drag")) {
        const QPointF from(number(1, 0.4), number(2, 0.5));
        const QPointF to(number(3, 0.6), number(4, 0.5));
        sendMouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        constexpr int kMoves = 10;
        // Ten equal moves, so the default drag from 0.4 to 0.6 passes 0.42, 0.44 and so on. Events
        // are processed after each one, which lets the program react to the drag on its way rather
        // than only at its end.
        for (int i = 1; i <= kMoves; ++i) {
            sendMouse(QEvent::MouseMove, from + (to - from) * (double(i) / kMoves), Qt::NoButton, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    } else if (command == QLatin1String("handle")) {
        const int index = int(number(1, 0));
        const QString part = words.value(2);
        QPointF at;
        // A point that can't be found is reported as "none" and doesn't fail the script, so a
        // script can also check that a handle is absent.
        if (handlePoint(index, part, at))
            report(QStringLiteral("handle %1 %2 %3 %4").arg(index).arg(part).arg(at.x()).arg(at.y()));
        else
            report(QStringLiteral("handle %1 %2 none").arg(index).arg(part));
    } else if (command == QLatin1String("drag-handle")) {
        const int index = int(number(1, 0));
        const QString part = words.value(2);
        // "any": the first point the manipulator takes a press on, round the
        // rings (dashed beside the arrows), then the arrows' tips.
        std::vector<std::pair<QString, vyrVector>> points;
        if (part == QLatin1String("any")) {
            // Twelve angles from 15 to 345 degrees on three rings give 36 candidates. Starting at
            // 15 in steps of 30 keeps them off the axes, where the arrows are: the first point is
            // about (1.449, 0.388).
            for (int degrees = 15; degrees < 360; degrees += 30) {
                const double c = 1.5 * std::cos(degrees * M_PI / 180), s = 1.5 * std::sin(degrees * M_PI / 180);
                points.emplace_back(QStringLiteral("ringz"), vyrVector(c, s, 0));
                points.emplace_back(QStringLiteral("ringy"), vyrVector(c, 0, s));
                points.emplace_back(QStringLiteral("ringx"), vyrVector(0, c, s));
            }
            // The arrows' positions come from the table of part names, so the vector stored here
            // is only a placeholder and is not read.
            for (const char *axis : {"x", "y", "z"})
                points.emplace_back(QLatin1String(axis), vyrVector());
        } else {
            points.emplace_back(part, vyrVector());
        }
        CentralWidget *central = m_window->centralView();
        ViewerToolHost *host = central ? central->toolHost() : nullptr;
        // A press may land on something else, such as another object in front. Only a manipulator
        // that has entered its drag state proves that the handle took it.
        const auto grabbed = [host] {
            for (const std::shared_ptr<KManipulator> &m : host ? host->activeManipulators()
                                                               : QList<std::shared_ptr<KManipulator>>())
                if (m->dragState() == KManipulator::ToolDrag)
                    return true;
            return false;
        };
        for (const auto &[candidate, local] : points) {
            QPointF from;
            // Only the ring points made for "any" carry coordinates of their own. A ring named in
            // the script is looked up in the table like every other part.
            const bool ring = candidate.startsWith(QLatin1String("ring")) && part == QLatin1String("any");
            if (!(ring ? handlePoint(index, local, from) : handlePoint(index, candidate, from)))
                continue;
            sendMouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
            // The move is worked through before the press, and the press before the check below,
            // so grabbed() reads a state that is up to date.
            QCoreApplication::processEvents();
            sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            QCoreApplication::processEvents();
            if (!grabbed()) {
                // An untaken press has to be released before the next candidate is tried, or the
                // button would still count as held.
                sendMouse(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
                QCoreApplication::processEvents();
                continue;
            }
            // The third and fourth arguments are the distance to drag, in fractions of the view,
            // not an end point. From (0.5, 0.4) with 0.1 and 0 the drag ends at (0.6, 0.4).
            const QPointF to = from + QPointF(number(3, 0), number(4, 0));
            constexpr int kMoves = 10;
            for (int i = 1; i <= kMoves; ++i) {
                sendMouse(QEvent::MouseMove, from + (to - from) * (double(i) / kMoves), Qt::NoButton, Qt::LeftButton);
                QCoreApplication::processEvents();
            }
            sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            // Names the candidate that was taken, so after "any" the report tells which ring or
            // arrow was dragged.
            report(QStringLiteral("drag-handle %1 %2").arg(index).arg(candidate));
            return;
        }
        fail(QStringLiteral("no handle taken ") + m_current);
        return;
    } else if (command == QLatin1String("press") || command == QLatin1String("move") ||
               command == QLatin1String("release")) {
        // The parts of a drag as separate lines, so a script can wait or look at something while
        // the button is held. A "move" reports the left button as down and belongs between a press
        // and its release.
        const QPointF at(number(1, 0.5), number(2, 0.5));
        if (command == QLatin1String("press")) {
            sendMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        } else if (command == QLatin1String("move")) {
            sendMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        } else {
            sendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        }
    } else if (command == QLatin1String("setting")) {
        const int setting = int(number(1, 0));
        vyrRT_api *api = m_window->scene()->renderApi();
        vyrRT_settings record{};
        // The first word of the record is printed as a 32-bit integer. "none" means there was no
        // render interface or it didn't give the setting.
        const bool read = api && api->settings_get(setting, &record);
        report(QStringLiteral("setting %1 %2")
                   .arg(setting)
                   .arg(read ? QString::number(vyrRT_settings_words::get<int32_t>(record, 0)) : QStringLiteral("none")));
    } else if (command == QLatin1String("set-setting")) {
        // A boolean engine setting, for a picture the engine shows only on
        // slow machines (the fast preview of a small scene).
        const int setting = int(number(1, 0));
        vyrRT_api *api = m_window->scene()->renderApi();
        vyrRT_settings record{};
        *vyrRT_settings_words::at(record, 0) = number(2, 0) != 0 ? 1 : 0;
        report(QStringLiteral("set-setting %1 %2").arg(setting).arg(api && api->settings_set(setting, &record) ? "ok" : "refused"));
    } else if (command == QLatin1String("open")) {
        // The words are joined again so a path may contain spaces, though a run of several becomes
        // one.
        const QString path = words.mid(1).join(QLatin1Char(' '));
        // Opening starts from the event loop and not within this line. Lines that follow directly
        // may run before it, so a script should wait for the result before relying on it.
        QTimer::singleShot(0, m_window, [this, path] { m_window->openBundle(path); });
    } else if (command == QLatin1String("wheel")) {
        QWidget *target = viewport();
        QWindow *window = m_window->windowHandle();
        if (target && window) {
            const QPoint local(target->width() / 2, target->height() / 2);
            const QPointF inWindow = target->mapTo(m_window, local);
            // A wheel's angle comes in eighths of a degree, and 120 is one notch of a common
            // mouse. A negative number turns the wheel the other way.
            const QPoint delta(0, int(number(1, 120)));
            QWheelEvent event(inWindow, target->mapToGlobal(local), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &event);
        }
    } else if (command == QLatin1String("click-button") || command == QLatin1String("click-item") ||
               command == QLatin1String("list") || command == QLatin1String("click-tab") ||
               command == QLatin1String("remove-option") || command == QLatin1String("tile")) {
        CentralWidget *central = m_window->centralView();
        // Null when there is no overlay or it is of another kind. The commands below then find no
        // list or button and report nothing found, without failing the script.
        auto *touch = qobject_cast<KTouchPresentationWidget *>(central ? central->presentationWidget() : nullptr);
        if (command == QLatin1String("click-tab")) {
            KGroupListWidget *list = presentationList(touch, words.value(1));
            QTabWidget *tabs = list ? list->container()->tabWidget() : nullptr;
            const int n = words.value(2).toInt();
            // A hidden tab bar can't be clicked by a user, so it counts as not found even if the
            // tab exists.
            const bool found = tabs && n < tabs->count() && tabs->tabBar()->isVisible();
            if (found)
                clickAt(tabs->tabBar(), tabs->tabBar()->tabRect(n).center());
            report(QStringLiteral("click-tab %1 %2 %3")
                       .arg(words.value(1), words.value(2), found ? QStringLiteral("ok") : QStringLiteral("none")));
        } else if (command == QLatin1String("tile")) {
            // Where the current page's item N shows its picture, in the
            // coordinates of "grab".
            KGroupListWidget *list = presentationList(touch, words.value(1));
            auto *page = list ? qobject_cast<PresentationModeListWidget *>(list->container()->currentWidget()) : nullptr;
            const int n = words.value(2).toInt();
            QListWidgetItem *item = page && n < page->count() ? page->item(n) : nullptr;
            QWidget *target = viewport();
            QString where = QStringLiteral("none");
            if (item && target) {
                // Scrolled into view, as a user scrolls to look at it.
                page->scrollToItem(item);
                // Lets the scrolling settle, since the item's rectangle is read next and depends
                // on the scroll position.
                QCoreApplication::processEvents();
                const QRect local = ListItemDelegate::iconRect(page->visualItemRect(item), item->icon());
                // Both corners are taken in the main window and subtracted, which gives a position
                // relative to the view. A tile at (900, 140) with the view at (20, 60) is reported
                // at (880, 80).
                const QPoint at = page->viewport()->mapTo(m_window, local.topLeft()) - target->mapTo(m_window, QPoint());
                where = QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(local.width()).arg(local.height());
            }
            report(QStringLiteral("tile %1 %2 %3").arg(words.value(1), words.value(2), where));
        } else if (command == QLatin1String("remove-option")) {
            KGroupListWidget *list = touch ? touch->materialsList() : nullptr;
            auto *page = list ? qobject_cast<PresentationModeListWidget *>(list->container()->currentWidget()) : nullptr;
            const int n = words.value(1).toInt();
            // The list shows actions and not model items, so the item's action supplies the text
            // by which the option is looked up in the model below.
            QAction *action = page && n < page->count() ? PresentationModeListWidget::actionOf(page->item(n)) : nullptr;
            std::shared_ptr<Configurator::Model> model = m_window->scene()->configurator();
            Configurator::MaterialOption *target = nullptr;
            QTabWidget *tabs = list ? list->container()->tabWidget() : nullptr;
            if (action && tabs)
                Configurator::walkAll(model->root(), [&](Configurator::ProductItem *item) {
                    Configurator::MaterialOption *option = item->toMaterialOption();
                    // The same option name can occur in several groups, so the parent's name must
                    // also match the title of the current tab. The first match is kept.
                    if (!target && option && option->name() == action->text() &&
                        item->parent()->name() == tabs->tabText(tabs->currentIndex()))
                        target = option;
                });
            // Noted before the removal, so the report doesn't have to look at the option
            // afterwards.
            const bool removed = target != nullptr;
            if (target)
                model->removeItem(target);
            report(QStringLiteral("remove-option %1 %2").arg(words.value(1), removed ? QStringLiteral("ok") : QStringLiteral("none")));
        } else if (command == QLatin1String("click-button")) {
            const QString tip = words.mid(1).join(QLatin1Char(' '));
            QToolButton *found = nullptr;
            // Buttons are known by their action's whole tooltip, which may contain spaces. Hidden
            // ones are passed over, and if several visible ones match, the last is clicked.
            for (QToolButton *b : touch ? touch->findChildren<QToolButton *>() : QList<QToolButton *>())
                if (b->defaultAction() && b->defaultAction()->toolTip() == tip && b->isVisible())
                    found = b;
            if (found)
                clickAt(found, found->rect().center());
            report(QStringLiteral("click-button %1 %2").arg(tip, found ? QStringLiteral("ok") : QStringLiteral("none")));
        } else {
            KGroupListWidget *list = presentationList(touch, words.value(1));
            if (command == QLatin1String("list")) {
                // Pages are separated by " / " and items by '|', with '*' after a selected item
                // and '?' for one without an action. Two pages could read "Red*|Blue / Oak".
                QStringList pages;
                for (int p = 0; list && p < list->container()->count(); ++p) {
                    auto *page = qobject_cast<PresentationModeListWidget *>(list->container()->widget(p));
                    QStringList items;
                    for (int i = 0; page && i < page->count(); ++i) {
                        QAction *a = PresentationModeListWidget::actionOf(page->item(i));
                        items << (a ? a->text() : QStringLiteral("?")) + (page->item(i)->isSelected() ? "*" : "");
                    }
                    pages << items.join(QLatin1Char('|'));
                }
                report(QStringLiteral("list %1 %2").arg(words.value(1), pages.join(QLatin1String(" / "))));
            } else {
                auto *page = list ? qobject_cast<PresentationModeListWidget *>(list->container()->currentWidget()) : nullptr;
                const int n = words.value(2).toInt();
                QListWidgetItem *item = page && n < page->count() ? page->item(n) : nullptr;
                if (item) {
                    // An item outside the visible part has a rectangle outside the viewport, and a
                    // click there would miss it.
                    page->scrollToItem(item);
                    clickAt(page->viewport(), page->visualItemRect(item).center());
                }
                report(QStringLiteral("click-item %1 %2 %3")
                           .arg(words.value(1), words.value(2), item ? QStringLiteral("ok") : QStringLiteral("none")));
            }
        }
    } else if (command == QLatin1String("studios")) {
        // Shown through the main window's menu entry, as a user opens it.
        QAction *entry = nullptr;
        // Searches the direct entries of each top-level menu. The '&' that marks a shortcut letter
        // is removed from a copy of the text, so "&Studios" matches and the menu is unchanged.
        for (QAction *menu : m_window->menuBar()->actions())
            for (QAction *action : menu->menu() ? menu->menu()->actions() : QList<QAction *>())
                if (action->text().remove(QLatin1Char('&')) == QLatin1String("Studios"))
                    entry = action;
        // Triggering an entry that is already checked would switch the panel off again, so the
        // command can be repeated without hiding it.
        if (entry && !entry->isChecked())
            entry->trigger();
        QCoreApplication::processEvents();
        auto *view = m_window->findChild<studios::CollapsibleListView *>();
        QStringList rows;
        QAbstractItemModel *model = view && view->isVisible() ? view->list()->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QPixmap thumbnail = index.data(studios::ThumbnailRole).value<QPixmap>();
            // A row gives the name, '*' if it is current and the thumbnail's size if it has one,
            // as in "Sunset* (160x90)".
            rows << index.data().toString() + (view->list()->currentIndex() == index ? "*" : "") +
                        (thumbnail.isNull() ? QString() : QStringLiteral(" (%1x%2)").arg(thumbnail.width()).arg(thumbnail.height()));
        }
        report(QStringLiteral("studios %1").arg(model ? rows.join(QLatin1Char('|')) : QStringLiteral("none")));
    } else if (command == QLatin1String("click-studio")) {
        auto *view = m_window->findChild<studios::CollapsibleListView *>();
        QListView *list = view && view->isVisible() ? view->list() : nullptr;
        const int n = words.value(1).toInt();
        // One invalid index covers a missing list, a hidden panel and a number past the last row,
        // so a single test below decides both the click and the report.
        const QModelIndex index = list && n < list->model()->rowCount() ? list->model()->index(n, 0) : QModelIndex();
        if (index.isValid()) {
            list->scrollTo(index);
            clickAt(list->viewport(), list->visualRect(index).center());
        }
        report(QStringLiteral("click-studio %1 %2").arg(words.value(1), index.isValid() ? QStringLiteral("ok") : QStringLiteral("none")));
    } else if (command == QLatin1String("undo")) {
        // The user's keys: the window has the focus, as after a click in it.
        KUndoStack *stack = m_window->scene() ? m_window->scene()->undoStack() : nullptr;
        const int before = stack ? stack->index() : 0;
        // Window shortcuts work only in the active window, so without this the key press might not
        // reach the undo action.
        if (!m_window->isActiveWindow())
            QApplication::setActiveWindow(m_window);
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        // An undo moves the stack's index back. Comparing it with the value from before tells
        // whether the keys did anything: 1 for a step undone, 0 for an empty stack or an unhandled
        // key.
        report(QStringLiteral("undo %1").arg(stack && stack->index() < before ? 1 : 0));
    } else if (command == QLatin1String("screenshot")) {
        // From the event loop, so that a file dialog it may open does not
        // hold the script; "close" closes such a dialog.
        auto done = std::make_shared<bool>(false);
        QTimer::singleShot(0, this, [this, done] {
            CentralWidget *central = m_window->centralView();
            KPresentationModeWidget *presentation = central ? central->presentationWidget() : nullptr;
            if (presentation && presentation->screenshotAction())
                presentation->screenshotAction()->trigger();
            else if (central)
                central->saveScreenshot();
            *done = true;
        });
        // A dialog keeps trigger() from returning, so the flag alone would never come true while
        // it is open. A modal window therefore also ends the wait.
        waitFor(30, [done] { return *done || QApplication::activeModalWidget(); });
    } else if (command == QLatin1String("password")) {
        if (welcome) {
            // The words are joined again, so a password may contain single spaces. The OK button
            // is clicked through its widget, and the outcome can be read with "page" or a wait.
            welcome->passwordPage()->passwordField()->setText(words.mid(1).join(QLatin1Char(' ')));
            welcome->passwordPage()->okButton()->click();
        }
    } else if (command == QLatin1String("back")) {
        if (welcome)
            welcome->passwordPage()->backButton()->click();
    } else if (command == QLatin1String("state")) {
        QWidget *view = viewport();
        CentralWidget *central = m_window->centralView();
        const QSize render = central && central->realtimeScene() ? central->realtimeScene()->renderSize() : QSize();
        // arg() fills the lowest number still open, so the title is passed eighth and the render
        // size after it, although the title is printed last. That keeps a title with spaces at the
        // end of the line, where it can't be confused with other fields.
        report(QStringLiteral("state main=%1 welcome=%2 fullscreen=%3 window=%4x%5 view=%6x%7 render=%9x%10 title=%8")
                   .arg(int(m_window->isVisible()))
                   .arg(int(welcome && welcome->isVisible()))
                   .arg(int(m_window->isFullScreen()))
                   .arg(m_window->width())
                   .arg(m_window->height())
                   .arg(view ? view->width() : 0)
                   .arg(view ? view->height() : 0)
                   .arg(m_window->windowTitle())
                   .arg(render.width())
                   .arg(render.height()));
    } else if (command == QLatin1String("overlay")) {
        CentralWidget *central = m_window->centralView();
        RealtimeScene *view = central ? central->realtimeScene() : nullptr;
        const int message = view ? view->overlay()->message() : 0;
        report(QStringLiteral("overlay %1 %2").arg(message).arg(OverlayTextPainter::messageText(message)));
    } else if (command == QLatin1String("set")) {
        // Repeating the value makes long settings from a short script line: "ab" with 3 stores
        // "ababab". The count is held between 1 and 1048576, so a zero or negative number still
        // writes the value once.
        const int repeat = qBound(1, int(number(4, 1)), 1 << 20);
        KSettings(words.value(1)).setValue(words.value(2), words.value(3).repeated(repeat), QString());
        report(QStringLiteral("set %1.%2").arg(words.value(1), words.value(2)));
    } else if (command == QLatin1String("times")) {
        // Times are in seconds since the process started, and a negative one means the event
        // hasn't happened. The first peak was noted at the first picture and the second is read
        // now, so the difference is memory that was needed later.
        report(QStringLiteral("times splash=%1 loaded=%2 picture=%3 picture_peak_rss=%4 peak_rss=%5 "
                              "picture_gui_cpu=%6 picture_cpu=%7")
                   .arg(m_splashAt, 0, 'f', 3)
                   .arg(m_loadedAt, 0, 'f', 3)
                   .arg(m_pictureAt, 0, 'f', 3)
                   .arg(m_pictureRss, 0, 'f', 1)
                   .arg(peakResidentMiB(), 0, 'f', 1)
                   .arg(m_pictureGuiCpu, 0, 'f', 3)
                   .arg(m_pictureCpu, 0, 'f', 3));
    } else if (command == QLatin1String("view-size")) {
        const QSize wanted(int(number(1, 1280)), int(number(2, 720)));
        if (m_window->isFullScreen())
            m_window->showNormal();
        // Only the window can be resized, so it is changed by what the view lacks. For a view of
        // 1100x780 in a window of 1400x900, a wish for 1280x720 gives a window of 1580x840. The
        // layout may share out the change differently, so up to five rounds correct it.
        for (int i = 0; i < 5; ++i) {
            QWidget *view = viewport();
            if (!view || view->size() == wanted)
                break;
            m_window->resize(m_window->size() + wanted - view->size());
            // The new size reaches the view through events, so they are run before the next round
            // measures it.
            for (int j = 0; j < 20; ++j)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    } else if (command == QLatin1String("tumble")) {
        tumble(number(1, 4));
    } else if (command == QLatin1String("pin-edit")) {
        pinEdit(int(number(1, 10)));
    } else if (command == QLatin1String("sleep")) {
        // The argument is in milliseconds and is not stretched by the wait scale; only the
        // deadline is. "sleep 500" ends after half a second, and the 5 seconds added keep the
        // timeout from coming first. The program goes on running meanwhile.
        const double until = vyr_get_time() + number(1, 100) / 1000.0;
        waitFor(number(1, 100) / 1000.0 + 5.0, [until] { return vyr_get_time() >= until; });
    } else if (command == QLatin1String("close")) {
        // A dialog left open would hold the program in its own loop.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        // Looked up after the dialog is closed, and closed as a user would close it, so the window
        // can still refuse or ask.
        if (QWidget *window = topLevel())
            window->close();
    } else if (!runWidgetCommand(command, line.mid(command.size()).trimmed())) {
        // Reached only when neither this chain nor runWidgetCommand() knows the word. A mistyped
        // command thus ends the run instead of being skipped.
        fail(QStringLiteral("unknown command ") + line);
    }
}

} // namespace viewer

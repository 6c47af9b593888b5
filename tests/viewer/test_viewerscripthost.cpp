// The vyr module over the viewer's own script host, with the demo package
// open in the main window: the argument checks of the Parts' table, what
// the viewer cannot do failing with its reason, and what it does (a still,
// an undoable environment turn, the camera and tree, undo switched off for
// one script only).
#include "scripting/scripttest.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/ienvmanager.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/systemutils.h"
#include "viewer/document/viewerscene.h"
#include "viewer/scripting/scriptrunner.h"
#include "viewer/scripting/viewerscripthost.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/windows/welcomewindow.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"

using scripttest::outcome;

namespace {

// Opens the demo package once for the whole suite and evaluates Python expressions against it,
// comparing the printed result: a value as Python shows it, or a line starting with "Exception: ".
// The window, its scene and the temporary folder are shared by the tests, so a change to the scene
// has to be put back by the test that made it. The script context is new for each test, and SetUp
// imports vyr into it before any expression runs. One test skips Python and passes a Qt dictionary
// straight to the host.
class ViewerHost : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application object has to exist before any widget is made.
        testsupport::widgetApp();
        s_dir = new testsupport::TempDir;
        // Set before the window is made, so that the window works on the temporary settings file
        // and not on the user's.
        KSettings::setFilePath(QString::fromStdString(s_dir->file("settings.xml")));
        // Answers message boxes with Ok at once; a real one would wait for a click and stall the
        // suite.
        KMessageBox::setAnswerHook([](const KMessageBox::Request &) { return QMessageBox::Ok; });
        s_window = new viewer::MainWindow(QStringLiteral(VYR_DEMO_PACKAGE), QString());
        // The spy is attached before the event loop turns, so that the signal of the load is not
        // missed.
        QSignalSpy loaded(s_window->welcomeWindow(), &viewer::WelcomeWindow::sceneLoaded);
        // Gives up after 6000 turns of about 10 ms at most, roughly a minute. Running out is not
        // reported here: SetUp's check of the load status then fails for the tests.
        for (int i = 0; i < 6000 && loaded.isEmpty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    static void TearDownTestSuite()
    {
        // The window goes first, while the hook can still answer its boxes and the folder with its
        // settings file still exists.
        delete s_window;
        s_window = nullptr;
        KMessageBox::setAnswerHook(nullptr);
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the bodies may use the
        // window and the context without checking them.
        ASSERT_NE(s_window, nullptr);
        ASSERT_EQ(s_window->scene()->loadStatus(), viewer::Scene::kLoaded) << "the demo package opened";
        ASSERT_EQ(scriptHost(), s_window->scripts()->host()) << "the window installs its host";
        m_context = std::make_unique<KScriptContext>();
        ASSERT_TRUE(m_context->isValid());
        // The context evaluates expressions and import is a statement, so it is wrapped in exec,
        // whose value is None. The imported name stays in the context for the later eval calls.
        ASSERT_TRUE(outcome(*m_context, QStringLiteral("exec('import vyr')")).startsWith(QStringLiteral("None")));
    }
    // Ending the context also switches undo on again if a script left it off. The reset does no
    // harm when a test has already ended its context.
    void TearDown() override { m_context.reset(); }

    QString eval(const QString &expression) { return outcome(*m_context, expression); }
    // The folder lasts for the whole suite, so tests need file names of their own: a leftover
    // w.png would spoil the check that none was written.
    QString tmp(const char *name) const { return QString::fromStdString(s_dir->file(name)); }

    static testsupport::TempDir *s_dir;
    static viewer::MainWindow *s_window;
    std::unique_ptr<KScriptContext> m_context;
};

testsupport::TempDir *ViewerHost::s_dir = nullptr;
viewer::MainWindow *ViewerHost::s_window = nullptr;

// The Parts' checks hold over the viewer's host as over the recording one.
TEST_F(ViewerHost, TheArgumentChecksOfThePartsHold)
{
    // The rows show where the limits lie: JPG fails because the formats are compared in lower
    // case, a width of 0 fails even with a valid height, and 360 lies just outside a range that
    // includes 0. Only the version row returns a value.
    const struct {
        const char *expression;
        const char *expected;
    } cases[] = {
        {"vyr.renderImage('x.JPG')",
         "Exception: Invalid image format: JPG\nAvailable formats: jpg, jpeg, png, exr, tif, tiff, psd"},
        {"vyr.renderImage('%1/w.png', 0, 10)", "Exception: Width and height must be positive numbers!"},
        {"vyr.renderXR('%1', 'My', type=5, hframes=4)", "Exception: You must set h/v frames for custom XR!"},
        {"vyr.exportFile('%1/x.stl', vyr.EXPORT_STL, {'mode': 1, 'sub_div': 1, 'stop_criteria': 7})",
         "Exception: Invalid subdivision stopping mode!"},
        {"vyr.getSolvaneVersion()", "(8, 2, 80, '64 bit')"},
        {"vyr.Env().setRotation(360)", "Exception: Environment rotation must be a float in range [0, 360[!"},
    };
    const QString folder = QString::fromStdString(s_dir->path());
    // replace() leaves a row without %1 as it is, where arg() would print a warning.
    for (const auto &c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression).replace(QLatin1String("%1"), folder)), QString::fromUtf8(c.expected))
            << c.expression;
    // arg() fills only %1 here; %s, %n and %d are not numbered markers and reach the script
    // unchanged.
    const QString frames = eval(QStringLiteral("vyr.renderFrames(r'%1', frameFiles='f.%s%n.%d.jpg')").arg(folder));
    EXPECT_TRUE(frames.startsWith(QStringLiteral("Exception: Frame files may hold one"))) << frames.toStdString();
    // The call with width 0 named this file, so the check must come before anything is written.
    EXPECT_FALSE(QFileInfo::exists(tmp("w.png")));
}

// What the viewer cannot do raises the reason, never a silent success.
TEST_F(ViewerHost, WhatTheViewerCannotDoRaisesItsReason)
{
    const QString folder = QString::fromStdString(s_dir->path());
    const struct {
        QString expression;
        QString expected;
    } cases[] = {
        {QStringLiteral("vyr.processQueue()"), QStringLiteral("Exception: The viewer has no render queue!")},
        {QStringLiteral("vyr.exportFile(r'%1/x.fbx', vyr.EXPORT_FBX)").arg(folder),
         QStringLiteral("Exception: The viewer does not write FBX files!")},
        {QStringLiteral("vyr.importFile(r'%1')").arg(QStringLiteral(VYR_DEMO_PACKAGE)),
         QStringLiteral("Exception: The viewer does not import files: ") + QStringLiteral(VYR_DEMO_PACKAGE)},
        {QStringLiteral("vyr.saveFile(r'%1/x.obj')").arg(folder),
         QStringLiteral("Exception: The viewer saves scenes only as .qsn files: ") + folder + QStringLiteral("/x.obj")},
        {QStringLiteral("vyr.setCamera('No such camera')"), QStringLiteral("Exception: There is no camera No such camera!")},
        {QStringLiteral("vyr.setLightingPreset('Nowhere')"),
         QStringLiteral("Exception: There is no lighting environment Nowhere!")},
        {QStringLiteral("vyr.renderXR(r'%1', 'My', hframes=4, lockenv=False)").arg(folder),
         QStringLiteral("Exception: The viewer's web export keeps the environment where it is while the camera "
                        "goes round (lockenv)!")},
        {QStringLiteral("vyr.renderAnimation(r'%1', 'f.%d.png', videoName='v.mp4')").arg(folder),
         QStringLiteral("Exception: The viewer has no video encoder: render frames (keepFrames) without a video name!")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression.toStdString();
    // Everything has to fit into one expression. The list binds o and sets its network option, and
    // as a list with entries it counts as true, so "and" goes on to renderImage and yields its
    // outcome. The size is valid, which leaves the network option as the reason to refuse.
    const QString network = eval(QStringLiteral("vyr.renderImage(r'%1/n.png', 64, 48, opts=o)").arg(folder).prepend(
        QStringLiteral("[o := vyr.getRenderOptions(), o.setSendToNetwork(True)] and ")));
    EXPECT_EQ(network, QStringLiteral("Exception: The viewer does not render over the network!"));
    EXPECT_FALSE(QFileInfo::exists(tmp("n.png")));
}

// A web export whose page cannot be written raises what failed, and the
// camera that went round for its frames is back where it was.
TEST_F(ViewerHost, AWebExportThatCannotWriteItsPageRaisesIt)
{
    const QString folder = tmp("xr");
    // A folder stands where the page file should go, so opening the file for writing fails
    // whatever rights the user has. The folder inside it keeps it from being removed as an empty
    // one.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/My/My.html/in-the-way")));
    // The camera is kept as printed text, so the comparison at the end is exact in every printed
    // digit.
    const QString camera = eval(QStringLiteral("vyr.getSphericalCamera()"));
    const QString raised = eval(QStringLiteral("vyr.renderXR(r'%1', 'My', hframes=2, width=32, height=24)").arg(folder));
    EXPECT_TRUE(raised.startsWith(QStringLiteral("Exception: The web export failed: "))) << raised.toStdString();
    EXPECT_TRUE(raised.contains(QStringLiteral("My.html"))) << raised.toStdString();
    EXPECT_EQ(eval(QStringLiteral("vyr.getSphericalCamera()")), camera);
}

// A still and a frame sequence of the size asked for, the camera by name,
// the tree from its root, and the lighting presets of the demo.
TEST_F(ViewerHost, ItRendersAndReadsTheDocument)
{
    EXPECT_EQ(eval(QStringLiteral("vyr.renderImage(r'%1', 64, 48)").arg(tmp("still.png"))), QStringLiteral("True"));
    // A missing or unreadable file gives an image of size 0 by 0, so this also proves that the
    // still was written.
    EXPECT_EQ(QImage(tmp("still.png")).size(), QSize(64, 48));
    // The demo has no animation: its one frame, numbered from 1.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderFrames(r'%1', 'f.%04d.png', 32, 24, 10)").arg(tmp("frames"))),
              QStringLiteral("True"));
    // The pattern f.%04d.png gives f.0001.png for frame 1. QString::arg fills only the lowest
    // numbered marker, %1, and so leaves %04d to the script.
    EXPECT_EQ(QImage(tmp("frames/f.0001.png")).size(), QSize(32, 24));
    EXPECT_FALSE(QFileInfo::exists(tmp("frames/f.0002.png")));
    EXPECT_EQ(eval(QStringLiteral("vyr.getCamera()")), QStringLiteral("'Three quarter'"));
    EXPECT_EQ(eval(QStringLiteral("vyr.getLightingPresets()")), QStringLiteral("['Studio', 'Evening']"));
    EXPECT_EQ(eval(QStringLiteral("vyr.getSceneTree().getName()")), QStringLiteral("'root'"));
    EXPECT_EQ(eval(QStringLiteral("len(vyr.getSceneTree().getChildren())")), QStringLiteral("2"));
    EXPECT_EQ(eval(QStringLiteral("vyr.getOS()")), QStringLiteral("'%1'").arg(viewer::osVersionName()));
    // The line above only shows that two callers agree; this one checks the text itself.
    EXPECT_EQ(eval(QStringLiteral("vyr.getOS().endswith(' 64 bit')")), QStringLiteral("True"));
}

// A script's option dictionary lands in the engine's record by its keys;
// a region of None renders the whole picture.
TEST_F(ViewerHost, ScriptRenderOptionsFillTheEnginesRecord)
{
    KScriptHost *host = s_window->scripts()->host();
    vyrRT_render_options o;
    host->applyRenderOptions(o, {{QStringLiteral("engine_threads"), 3},
                                 {QStringLiteral("advanced_samples"), 64},
                                 {QStringLiteral("engine_ray_bounces"), 5},
                                 {QStringLiteral("region"), QVariantList{0, 0, 32, 24}}});
    // The names differ between the two sides: engine_threads lands in render_threads,
    // advanced_samples in samples. The region list runs start x, start y, end x, end y, so its
    // last two numbers become region_ex and region_ey.
    EXPECT_EQ(o.render_threads, 3);
    EXPECT_EQ(o.samples, 64);
    EXPECT_EQ(o.ray_bounces, 5);
    EXPECT_TRUE(o.region_rendering);
    EXPECT_EQ(o.region_ex, 32);
    EXPECT_EQ(o.region_ey, 24);
    // An empty QVariant stands for None. The same record is passed again so that the fields set
    // above can show they were left alone.
    host->applyRenderOptions(o, {{QStringLiteral("region"), QVariant()}});
    EXPECT_FALSE(o.region_rendering);
    EXPECT_EQ(o.render_threads, 3) << "keys not in the dictionary keep their values";
}

// Env.setRotation is one step of the scene's history; with undo switched
// off nothing is recorded, and the next script has it on again.
TEST_F(ViewerHost, EnvironmentTurnsUndoAndUndoStaysOnAfterAScript)
{
    KUndoStack *stack = s_window->scene()->undoStack();
    const vyr::hdri::EnvironmentPtr env = s_window->scene()->environmentManager()->currentEnvironment();
    ASSERT_TRUE(env);
    const float before = env->mapRotation();
    // Counted relative to the present, since the scene and its history are shared with the other
    // tests.
    const int steps = stack->count();
    EXPECT_EQ(eval(QStringLiteral("vyr.Env().setRotation(90)")), QStringLiteral("True"));
    EXPECT_FLOAT_EQ(env->mapRotation(), 90.f);
    EXPECT_EQ(stack->count(), steps + 1);
    ASSERT_TRUE(stack->undo());
    EXPECT_FLOAT_EQ(env->mapRotation(), before) << "one Ctrl+Z turns it back";

    EXPECT_EQ(eval(QStringLiteral("vyr.setUndoEnabled(False)")), QStringLiteral("None"));
    EXPECT_FALSE(stack->isEnabled());
    EXPECT_EQ(eval(QStringLiteral("vyr.Env().setRotation(45)")), QStringLiteral("True"));
    // Compared with 0 and not with the earlier count: steps from before the switch may not remain
    // either, which is why canUndo is false.
    EXPECT_EQ(stack->count(), 0) << "nothing recorded with undo off";
    EXPECT_FALSE(stack->canUndo());
    // Ended here and not in TearDown so that the effect on undo can be seen; eval must not be
    // called after this.
    m_context.reset();
    EXPECT_TRUE(stack->isEnabled()) << "the script's context switched undo on again";
    ASSERT_TRUE(s_window->scene()->environmentManager()->currentController());
    // The turn to 45 was not recorded, so undo cannot take it back; the old rotation is set by
    // hand for the other tests of the suite.
    s_window->scene()->environmentManager()->currentController()->setRotation(before);
}

} // namespace

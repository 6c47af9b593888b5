// The vyr function families against the recording host: what each checks
// before it reaches the host, what reaches the host, and how the host's
// answers and messages come back.
#include "scripttest.h"

#include "scripting/modules/vyrhelpers.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace scripttest;

namespace {

// One row of a table: a Python expression and the text that eval() must give for it. A value comes
// back in its repr form, so a string keeps its quotes ("'Steel'"), and a raised exception comes
// back as its type, a colon and its message ("Exception: Invalid unit!").
struct Case {
    const char *expression;
    const char *outcome;
};

// Runs scripts against the recording host m_host, which logs every call it gets and answers from
// values the test sets. GoogleTest builds a new fixture for each TEST_F, so changed answers and
// failures do not leak between tests. Within one test they do pile up, and the order of the steps
// matters.
class VyrFunctions : public ScriptTest {
protected:
    // The base class goes first because the line that sets base runs in m_context. That script
    // puts the temporary folder's path into the Python global base, from which the render tests
    // build their paths. An ASSERT is used since those expressions mean nothing without base.
    void SetUp() override
    {
        ScriptTest::SetUp();
        m_base = QString::fromStdString(m_dir.path());
        ASSERT_TRUE(runError(*m_context, QStringLiteral("base = %1").arg(pyString(m_base))).isEmpty());
    }
    // Puts the text between single quotes and escapes nothing, so it must hold no quote or
    // backslash.
    static QString pyString(const QString &text) { return QStringLiteral("'%1'").arg(text); }
    // Rows run in order against the same context and host, so a later row sees what an earlier one
    // changed. EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the
    // printed expression tells which row failed.
    void expectAll(std::initializer_list<Case> cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.outcome)) << c.expression;
    }
    // Runs the expression and says whether it called the host at all.
    bool reachesHost(const QString &expression)
    {
        // Without this, calls logged by earlier expressions would count for this one. It also
        // means the earlier log is gone afterwards, so checks on it must come before.
        m_host.calls.clear();
        eval(expression);
        return !m_host.calls.isEmpty();
    }

    // Holds the folder under which accepted render calls make their output folders.
    testsupport::TempDir m_dir;
    QString m_base;
};

// Covers opening, importing, saving and exporting. Refused arguments come first, then the record
// that a mode dictionary turns into, and last the failures set on the host, because those would
// spoil the exports that have to succeed.
TEST_F(VyrFunctions, SceneFilesCheckTheirArgumentsAndPassOnTheHostsAnswer)
{
    // Given as 9, 7 while the script must list 7 before 9, so handing the ids on in the host's
    // order would fail the row below.
    m_host.importResult.added = {9, 7};
    m_host.importResult.updated = {3};
    m_host.nodes[7] = {QStringLiteral("Bolt"), 2, 1, {}, {}, {}};
    // The 6 in this record comes out of getKind() as 4, while the 2 of node 7 and the 1 of node 3
    // come out unchanged. This node is what catches a kind passed through without conversion.
    m_host.nodes[9] = {QStringLiteral("Set"), 6, 1, {}, {}, {}};
    m_host.nodes[3] = {QStringLiteral("G"), 1, 1, {}, {}, {}};
    // Two rows differ only in sub_div: with 1 the stop_criteria value 7 is refused, with 0 it is
    // not looked at and the export goes through. An empty list is no dictionary, and a dictionary
    // without 'mode' is refused even when its other keys are good. The import row also checks that
    // ids come back as node objects which can be asked for their id and kind.
    expectAll({
        {"vyr.openFile()", "Exception: Path cannot be empty!"},
        {"vyr.openFile('/p/a.zvp')", "True"},
        {"vyr.importFile()", "Exception: Path cannot be empty!"},
        {"vyr.importFile('/p/b.obj', opts=5)", "Exception: Must specify a dictionary!"},
        {"[(k, [(n.getID(), n.getKind()) for n in v]) for k, v in vyr.importFile('/p/b.obj').items()]",
         "[('added', [(7, 2), (9, 4)]), ('updated', [(3, 1)])]"},
        {"vyr.saveFile('/p/c.qsn')", "None"},
        {"vyr.getImportOptions('obj', True)", "{'defaults': True, 'ext': 'obj'}"},
        {"vyr.exportFile()", "Exception: Path to export file to must be specified!"},
        {"vyr.exportFile('/e/a.stl')", "Exception: Invalid format!"},
        {"vyr.exportFile('/e/a.stl', vyr.EXPORT_STL, {'mode': 1, 'sub_div': 1, 'stop_criteria': 7})",
         "Exception: Invalid subdivision stopping mode!"},
        {"vyr.exportFile('/e/a.stl', vyr.EXPORT_STL, {'mode': 1, 'sub_div': 0, 'stop_criteria': 7})", "True"},
        {"vyr.exportFile('/e/a.obj', 0, [])", "Exception: Mode must be a dictionary!"},
        {"vyr.exportFile('/e/a.obj', 0, {'sub_div': 1})",
         "Exception: Mode dictionary must contain a 'mode' key with an integer value!"},
        {"vyr.exportFile('/e/a.obj', 0, {'mode': 9})", "Exception: Invalid export mode!"},
        {"vyr.isSceneChanged(1, 2)", "True"},
    });
    // No host call for a refused argument.
    EXPECT_FALSE(reachesHost(QStringLiteral("vyr.importFile('/p/b.obj', opts=5)")));
    // An empty string is treated like a missing path and stops before the host.
    EXPECT_FALSE(reachesHost(QStringLiteral("vyr.openFile('')")));

    // The export record the mode dictionary fills.
    struct ModeCase {
        // The Python dictionary as source text, pasted into the call as its third argument.
        const char *mode;
        // One script mode spreads over two fields of the record: mode 1 gives 2 and 0, mode 2
        // gives 2 and 2, mode 3 gives 0 and 3.
        quint32 first, second;
        float edge;
        qint32 subdivision, polygons, texture;
    };
    // True works as mode 1 because a Python bool is an int. Left-out keys give edge length 1,
    // subdivision 0, 100000 polygons and texture size 128. An edge_length of 2 ends as 1 while 0.5
    // is kept, and a texture_size that is not a number gives 128 instead of an exception.
    const ModeCase modes[] = {
        {"{'mode': True, 'sub_div': 2, 'poly_count': 50}", 2, 0, 1.f, 2, 50, 128},
        {"{'mode': 1, 'stop_criteria': 1, 'edge_length': 2}", 2, 0, 1.f, 0, 100000, 128},
        {"{'mode': 1, 'stop_criteria': 1, 'edge_length': 0.5}", 2, 0, 0.5f, 0, 100000, 128},
        {"{'mode': 2}", 2, 2, 1.f, 0, 100000, 128},
        {"{'mode': 3, 'texture_size': 'big'}", 0, 3, 1.f, 0, 100000, 128},
        {"{'mode': 3, 'texture_size': 512}", 0, 3, 1.f, 0, 100000, 512},
    };
    // Each export overwrites lastExport, so the fields are compared right after the call that
    // filled them. The True checked first shows that the call was not refused, in which case the
    // record would still be that of the row before.
    for (const ModeCase &c : modes) {
        EXPECT_EQ(eval(QStringLiteral("vyr.exportFile('/e/x.obj', 0, %1)").arg(QString::fromUtf8(c.mode))),
                  QStringLiteral("True"))
            << c.mode;
        EXPECT_EQ(m_host.lastExport.firstModeField, c.first) << c.mode;
        EXPECT_EQ(m_host.lastExport.secondModeField, c.second) << c.mode;
        EXPECT_FLOAT_EQ(m_host.lastExport.edgeLength, c.edge) << c.mode;
        EXPECT_EQ(m_host.lastExport.subdivision, c.subdivision) << c.mode;
        EXPECT_EQ(m_host.lastExport.polygonCount, c.polygons) << c.mode;
        EXPECT_EQ(m_host.lastExport.textureSize, c.texture) << c.mode;
        // No mode dictionary in the table may turn this flag on.
        EXPECT_FALSE(m_host.lastExport.secondFlag);
    }

    // What the host says when it fails is the exception, never a silent
    // success.
    m_host.failures[QStringLiteral("exportFile")] = QStringLiteral("FBX is not written here.");
    // Failures are keyed by the host method's name and stay set, which is why they come after the
    // calls that must succeed.
    m_host.failures[QStringLiteral("importFile")] = QStringLiteral("Cannot import b.obj.");
    m_host.failures[QStringLiteral("saveFile")] = QStringLiteral("The folder is read-only.");
    m_host.failures[QStringLiteral("openFile")] = QStringLiteral("first");
    // saveFile() without a path is answered with the host's message, so unlike openFile() and
    // importFile() it does not refuse an empty path itself. The openFile call returned True
    // earlier in this test; only the failure set above makes it raise.
    expectAll({
        {"vyr.exportFile('/e/a.fbx', vyr.EXPORT_FBX)", "Exception: FBX is not written here."},
        {"vyr.importFile('/p/b.obj')", "Exception: Cannot import b.obj."},
        {"vyr.saveFile()", "Exception: The folder is read-only."},
        {"vyr.openFile('/p/a.zvp')", "Exception: first"},
    });
}

// Goes through the render calls in three steps: refused arguments, which must leave neither a host
// call nor a folder; accepted calls, checked through the options the host received; and failures
// reported by the host. The first step relies on an empty temporary folder and an empty call log,
// so nothing that renders may be put before it.
TEST_F(VyrFunctions, RenderingChecksEveryArgumentBeforeAFolderIsMade)
{
    // The check is case-sensitive: 'JPG' is refused although jpg is in this list. Frames meant for
    // a video have a shorter list, without exr and psd.
    const QString formats = QStringLiteral("Available formats: jpg, jpeg, png, exr, tif, tiff, psd");
    // Uses QString instead of Case because the outcome of the first format row is put together
    // from a message and the shared list of formats. Each row that names a folder has its own,
    // new1 to new19.
    const struct {
        QString expression;
        QString outcome;
    } cases[] = {
        {QStringLiteral("vyr.renderImage()"), QStringLiteral("Exception: Path cannot be empty!")},
        {QStringLiteral("vyr.renderImage(base + '/new1/x.JPG')"),
         QStringLiteral("Exception: Invalid image format: JPG\n") + formats},
        {QStringLiteral("vyr.renderImage(base + '/new2/x')"), QStringLiteral("Exception: Path must have a file extention!")},
        {QStringLiteral("vyr.renderImage(base + '/new3/x.png', 0, 10)"),
         QStringLiteral("Exception: Width and height must be positive numbers!")},
        {QStringLiteral("vyr.renderImage(base + '/new4/x.png', opts=1)"),
         QStringLiteral("Exception: Options must be of type vyr.RenderOptions!")},
        {QStringLiteral("vyr.renderFrames()"), QStringLiteral("Exception: Folder cannot be empty!")},
        {QStringLiteral("vyr.renderFrames(base + '/new5', '')"), QStringLiteral("Exception: Frame files cannot be empty!")},
        {QStringLiteral("vyr.renderFrames(base + '/new6', 'frame.jpg')"),
         QStringLiteral("Exception: Frame files must include the \"%d\" part!")},
        {QStringLiteral("vyr.renderFrames(base + '/new7', frameFiles='f.%s%n.%d.jpg')"),
         QStringLiteral("Exception: Frame files may hold one \"%d\" part (with flags and width) and \"%%\", nothing "
                        "else with a \"%\"!")},
        {QStringLiteral("vyr.renderFrames(base + '/new8', fps=0)"),
         QStringLiteral("Exception: Fps must be a positive, non-zero number!")},
        {QStringLiteral("vyr.renderAnimation(base + '/new9', 'f%d')"),
         QStringLiteral("Exception: Frame files must have a file extention!")},
        {QStringLiteral("vyr.renderAnimation(base + '/new10', 'f.%d.exr', videoName='v.mp4')"),
         QStringLiteral("Exception: Invalid frames formats when encoding video: exr\nAvailable formats: jpg, jpeg, png, "
                        "tif, tiff")},
        {QStringLiteral("vyr.renderAnimation(base + '/new11', fps=-2)"),
         QStringLiteral("Exception: Fps must be a positive, non-zero number!")},
        {QStringLiteral("vyr.encodeVideo(base + '/new12', 'f.%d.jpg')"),
         QStringLiteral("Exception: Video name must be specified!")},
        {QStringLiteral("vyr.encodeVideo(base + '/new13', 'f.%d.jpg', 'v.mp4')"),
         QStringLiteral("Exception: Fps must be a positive, non-zero number!")},
        {QStringLiteral("vyr.encodeVideo(base + '/new14', 'f.%d.jpg', 'v.mp4', 12, 3)"),
         QStringLiteral("Exception: First and last frame must be positive numbers and last > first!")},
        {QStringLiteral("vyr.renderXR(base + '/new15')"), QStringLiteral("Exception: Name cannot be empty!")},
        {QStringLiteral("vyr.renderXR(base + '/new16', 'My', type=6)"), QStringLiteral("Exception: Invalid XR type!")},
        {QStringLiteral("vyr.renderXR(base + '/new17', 'My', center=3)"),
         QStringLiteral("Exception: Invalid XR center type!")},
        {QStringLiteral("vyr.renderXR(base + '/new18', 'My', hframes=-1)"),
         QStringLiteral("Exception: Width, height, vwidth, vheight, hframes, and vframes must be positive numbers!")},
        {QStringLiteral("vyr.renderXR(base + '/new19', 'My', type=5, hframes=4)"),
         QStringLiteral("Exception: You must set h/v frames for custom XR!")},
    };
    // The log is not cleared between rows, so the first call that reaches the host also fails the
    // rows after it; look at the first reported expression.
    for (const auto &c : cases) {
        EXPECT_EQ(eval(c.expression), c.outcome) << c.expression.toStdString();
        EXPECT_TRUE(m_host.calls.isEmpty()) << c.expression.toStdString();
    }
    // Looked at once after all rows, since a folder made by one of them would still be there.
    EXPECT_TRUE(QDir(m_base).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "no folder is made for a refused call";

    // Accepted calls: the scene's resolution as the default size, the
    // render dialog's record with the script's fields.
    m_host.dialogOptions.samples = 77;
    EXPECT_EQ(eval(QStringLiteral("vyr.renderImage(base + '/out/a.png')")), QStringLiteral("True"));
    // The check above found no folders at all, so this one was made by the call.
    EXPECT_TRUE(QFileInfo(m_base + QStringLiteral("/out")).isDir());
    // No size was given, so the host's resolution of 640x480 is used.
    EXPECT_EQ(m_host.calls.last(), QStringLiteral("renderImage(%1/out/a.png,640x480)").arg(m_base));
    EXPECT_EQ(m_host.lastOptions.samples, 77);
    // setThreads() gives back render options, which is why the chained result can be passed on as
    // the argument directly.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderImage(base + '/out/a.png', 320, 240, vyr.RenderOptions().setThreads(3))")),
              QStringLiteral("True"));
    EXPECT_EQ(m_host.lastOptions.render_threads, 3);
    // With no resolution to be had from the host, the default size falls back to 400x400.
    m_host.haveResolution = false;
    EXPECT_EQ(eval(QStringLiteral("vyr.renderImage(base + '/out/b.tif')")), QStringLiteral("True"));
    EXPECT_EQ(m_host.calls.last(), QStringLiteral("renderImage(%1/out/b.tif,400x400)").arg(m_base));

    EXPECT_EQ(eval(QStringLiteral("vyr.renderFrames(base + '/frames', 'f.%04d%%.png', fps=24)")), QStringLiteral("True"));
    // The pattern is handed on as written: "%04d" is not filled in and "%%" is not reduced to one
    // sign.
    EXPECT_EQ(m_host.lastOptions.animation_filenames, "f.%04d%%.png");
    EXPECT_FLOAT_EQ(m_host.lastOptions.fps, 24.f);
    // Only renderFrames() takes such a pattern; the table above has renderAnimation() refusing
    // 'f%d' for its missing extension.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderFrames(base + '/frames', 'f%d')")), QStringLiteral("True"))
        << "a pattern without an extension passes";
    // The exr frames refused in the table pass here because no video name is given, so the shorter
    // list for video frames does not apply.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderAnimation(base + '/anim', 'f.%d.exr')")), QStringLiteral("True"));
    EXPECT_FALSE(m_host.lastOptions.video_output);
    // What counts is whether videoName was given, not whether it holds text: '' still turns video
    // output on, and leaving it out, as in the call before, keeps it off.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderAnimation(base + '/anim', videoName='')")), QStringLiteral("True"));
    EXPECT_TRUE(m_host.lastOptions.video_output) << "an empty name is a name";
    EXPECT_EQ(eval(QStringLiteral("vyr.encodeVideo(base + '/anim', 'f.%d.jpg', 'v.mp4', 12)")), QStringLiteral("True"));
    // A first frame that was left out reaches the host as -1. Giving a first frame of 3 without a
    // last one is refused in the table above.
    EXPECT_EQ(m_host.lastOptions.animation_first_frame, -1);

    // The web export's settings by type; without options the constructor's
    // defaults, not the render dialog's.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderXR(base + '/xr', 'My', width=320, height=240)")), QStringLiteral("True"));
    // Without a type the export gets one row of 18 frames.
    EXPECT_EQ(m_host.lastXR.hFrames, 18);
    EXPECT_EQ(m_host.lastXR.vFrames, 1);
    EXPECT_EQ(m_host.lastXR.viewportWidth, 320) << "a viewport as wide as the rendering";
    // The horizontal range starts at -180 unless hbegin says otherwise.
    EXPECT_FLOAT_EQ(m_host.lastXR.uAngleBegin, -180.f);
    EXPECT_FLOAT_EQ(m_host.lastXR.vAngleBegin, -90.f) << "the default stays for a turntable";
    EXPECT_TRUE(m_host.lastXR.enabled);
    // Compared with a freshly constructed record, so the check keeps holding if the constructor's
    // default changes, as long as it is not the dialog's 77.
    EXPECT_EQ(m_host.lastOptions.samples, vyrRT_render_options().samples);
    EXPECT_EQ(eval(QStringLiteral("vyr.renderXR(base + '/xr', 'My', vyr.XR_TYPE_HEMISPHERICAL, 4, vwidth=100)")),
              QStringLiteral("True"));
    // The type alone turns the single row of the default into five, with vertical angles from 0 to
    // 80.
    EXPECT_EQ(m_host.lastXR.vFrames, 5);
    // The fourth positional argument is the centre type.
    EXPECT_EQ(m_host.lastXR.vrCenterType, 4);
    // An explicit vwidth wins over the width of the rendering.
    EXPECT_EQ(m_host.lastXR.viewportWidth, 100);
    EXPECT_FLOAT_EQ(m_host.lastXR.vAngleBegin, 0.f);
    EXPECT_FLOAT_EQ(m_host.lastXR.vAngleEnd, 80.f);
    // Type 5 is the custom one and needs both frame counts: with hframes=4 alone it is refused in
    // the table above. The angles come from hbegin and hend instead of the defaults.
    EXPECT_EQ(eval(QStringLiteral("vyr.renderXR(base + '/xr', 'My', 5, hframes=4, vframes=2, hbegin=-90, hend=90, "
                                  "opts=vyr.RenderOptions())")),
              QStringLiteral("True"));
    EXPECT_FLOAT_EQ(m_host.lastXR.uAngleBegin, -90.f);
    EXPECT_EQ(m_host.lastOptions.samples, 77) << "with options the render dialog's record";

    // The centre types the export knows: environment, object, camera and
    // the camera's pivot.
    for (int center : {1, 2, 4, 5}) {
        EXPECT_EQ(eval(QStringLiteral("vyr.renderXR(base + '/xr', 'My', center=%1)").arg(center)), QStringLiteral("True"));
        EXPECT_EQ(m_host.lastXR.vrCenterType, center);
    }
    // One value below the range, the one in the gap and one above it.
    for (int center : {0, 3, 6})
        EXPECT_EQ(eval(QStringLiteral("vyr.renderXR(base + '/xr', 'My', center=%1)").arg(center)),
                  QStringLiteral("Exception: Invalid XR center type!"));

    // The host's failure as the script's exception.
    m_host.failures[QStringLiteral("renderXR")] = QStringLiteral("Could not write My.html.");
    // The line break checks that a message of several lines reaches the script whole.
    m_host.failures[QStringLiteral("renderImage")] = QStringLiteral("one\ntwo");
    m_host.failures[QStringLiteral("processQueue")] = QStringLiteral("No render queue in this program.");
    // Python evaluates the items of a tuple from left to right, so each isPaused() shows the
    // effect of the call before it. The advanced_samples values 64 and 16 show that passing True
    // to getRenderOptions() changes the answer.
    expectAll({
        {"vyr.renderXR(base + '/xr', 'My')", "Exception: Could not write My.html."},
        {"vyr.renderImage(base + '/out/a.png')", "Exception: one\ntwo"},
        {"vyr.processQueue()", "Exception: No render queue in this program."},
        {"vyr.pause(), vyr.isPaused(), vyr.unpause(), vyr.isPaused()", "(True, True, True, False)"},
        {"vyr.enablePerformanceMode(), vyr.isPerformanceModeEnabled()", "(None, True)"},
        {"vyr.getRenderOptions().getDict()", "{'advanced_samples': 64, 'region': None, '__VERSION': 4}"},
        {"vyr.getRenderOptions(True).getDict()['advanced_samples']", "16"},
    });
}

// With no host installed nothing answers as if it had acted: a call that
// passes its checks raises the missing host, and no folder is made.
TEST_F(VyrFunctions, WithoutAHostNoCallActsAsIfItHad)
{
    // The Python context and its base stay usable; only the host behind the module is gone.
    setScriptHost(nullptr);
    // What each call gave other than the missing host: the call, or the
    // call and its exception.
    ASSERT_TRUE(runError(*m_context, QStringLiteral("def answers(calls):\n"
                                                    "    said = []\n"
                                                    "    for call in calls:\n"
                                                    "        try:\n"
                                                    "            eval(call)\n"
                                                    "            said.append(call)\n"
                                                    "        except Exception as e:\n"
                                                    "            if str(e) != 'No script host installed!':\n"
                                                    "                said.append(call + ': ' + str(e))\n"
                                                    "    return said\n"))
                    .isEmpty());
    // Every function of the module called without arguments (the input
    // dialogs, which need no host, left out): the version and a new
    // environment handle (whose methods raise) answer, the rest raise the
    // missing host or refuse the missing argument.
    EXPECT_EQ(eval(QStringLiteral("[c for c in answers(['vyr.%s()' % n for n in dir(vyr) if callable(getattr(vyr, n)) "
                                  "and not isinstance(getattr(vyr, n), type) and not n.startswith(('_', 'getInput'))]) "
                                  "if ': ' not in c]")),
              QStringLiteral("['vyr.getActiveEnvironment()', 'vyr.getSolvaneVersion()']"));
    // Calls with good arguments, from every family.
    EXPECT_EQ(eval(QStringLiteral(
                  "answers(['vyr.openFile(\"/p/a.zvp\")', 'vyr.saveFile(\"/p/c.qsn\")', 'vyr.importFile(\"/p/b.obj\")', "
                  "'vyr.exportFile(\"/e/a.obj\", 0)', 'vyr.renderImage(base + \"/nohost/a.png\", 4, 4)', "
                  "'vyr.renderFrames(base + \"/nohost\")', 'vyr.renderAnimation(base + \"/nohost\")', "
                  "'vyr.encodeVideo(base + \"/nohost\", \"f.%d.jpg\", \"v.mp4\", 12)', "
                  "'vyr.renderXR(base + \"/nohost\", \"My\")', 'vyr.newCamera(\"C\")', 'vyr.removeCamera(\"C\")', "
                  "'vyr.setCamera(\"Front\")', 'vyr.setCameraPosition((1, 2, 3))', 'vyr.setCameraLookAt(pt=(1, 2, 3))', "
                  "'vyr.setSphericalCamera(10)', 'vyr.setCameraDistance(2)', 'vyr.setStandardView(1)', "
                  "'vyr.setObjectMaterial(\"Brass\", 1)', 'vyr.applyMaterialMapping({1: \"A\"})', "
                  "'vyr.setMaterialTemplate(\"T\")', 'vyr.setBackplateImage(\"/b.png\")', "
                  "'vyr.setBackgroundColor((1, 2, 3))', 'vyr.setLightingPreset(\"Studio\")', "
                  "'vyr.getLibraryMaterials(\"M\")', 'vyr.setUndoEnabled(False)', 'vyr.setAnimationTime(1)', "
                  "'vyr.setAnimationFrame(1)', 'vyr.setSceneUnit(vyr.UNIT_CM)', 'vyr.setModelSets([])', "
                  "'vyr.newModelSet(\"S\")', 'vyr.removeModelSet(\"S\")', 'vyr.SceneNode(gid=1)', "
                  "'vyr.Env().setBrightness(1)', 'vyr.Env().setRotation(10)', 'vyr.Env().setGroundShadows(True)', "
                  "'vyr.getActiveEnvironment().getName()'])")),
              QStringLiteral("[]"));
    // The render calls above all point at this folder, so its absence shows that the missing host
    // is noticed before a folder is made.
    EXPECT_FALSE(QFileInfo::exists(m_base + QStringLiteral("/nohost")));
}

// Needs neither context nor host, hence a plain TEST. The check guards patterns that have a frame
// number put in, where each conversion must match exactly one integer.
TEST(FramePattern, OneIntegerConversionBesidePercentSigns)
{
    // Flags and a width are allowed, as in "%-3i", and "%%" counts as text, so "100%%.jpg" has no
    // number. One good conversion does not save a pattern: "f.%s%n.%d.jpg" is refused for its
    // first two and "%d%d" for its second. A precision ("%.3d") or a length ("%ld") is refused
    // even though both print integers, and so is a lone sign at the end.
    const struct {
        const char *pattern;
        FramePatternCheck check;
    } cases[] = {
        {"frame.%d.jpg", FramePatternCheck::Valid},   {"f%04d.png", FramePatternCheck::Valid},
        {"f%-3i%%.png", FramePatternCheck::Valid},    {"%u", FramePatternCheck::Valid},
        {"frame.jpg", FramePatternCheck::NoNumber},   {"100%%.jpg", FramePatternCheck::NoNumber},
        {"f.%s%n.%d.jpg", FramePatternCheck::OtherConversion}, {"%d%d", FramePatternCheck::OtherConversion},
        {"%.3d", FramePatternCheck::OtherConversion}, {"%ld", FramePatternCheck::OtherConversion},
        {"end%", FramePatternCheck::OtherConversion}, {"%x", FramePatternCheck::OtherConversion},
    };
    // Compared as int so that a mismatch prints as plain numbers.
    for (const auto &c : cases)
        EXPECT_EQ(int(checkFramePattern(QString::fromUtf8(c.pattern))), int(c.check)) << c.pattern;
}

// Separates two kinds of refusal: a bad argument raises an exception, while a name the host does
// not know gives False.
TEST_F(VyrFunctions, CamerasCheckRangesAndPassOnTheHostsAnswer)
{
    // Rows build on each other: newCamera('Front', True) adds a second camera of that name, which
    // getCameras() then lists. The limits themselves are allowed, so azimuth 180 passes and 180.5
    // does not. A distance of 1e-14 is refused like zero while 1e-6 passes, so the limit is a
    // small positive number. getSphericalCamera() returns the host's own 10, 20, 0 whatever was
    // set before.
    expectAll({
        {"vyr.newCamera()", "Exception: Camera name cannot be empty!"},
        {"vyr.newCamera('Front'), vyr.newCamera('Front', True)", "(False, True)"},
        {"vyr.removeCamera('Nope')", "False"},
        {"vyr.setCamera('Nope')", "False"},
        {"vyr.setCamera('Front'), vyr.getCamera()", "(True, 'Front')"},
        {"vyr.getCameras()", "['Free Camera', 'Front', 'Front']"},
        {"vyr.setCameraPosition([1, 2])", "Exception: Must have size 3 (x, y, z)!"},
        {"vyr.setCameraPosition()", "Exception: Must specify tuple or list!"},
        {"vyr.setCameraPosition((4, 5, 6)), vyr.getCameraPosition()", "(None, [4.0, 5.0, 6.0])"},
        {"vyr.setCameraLookAt()", "Exception: Must supply object or point!"},
        {"vyr.setCameraLookAt(obj=-1)", "Exception: Must supply object or point!"},
        {"vyr.setCameraLookAt(3, (1, 1, 1))", "None"},
        {"vyr.setSphericalCamera(180)", "None"},
        {"vyr.setSphericalCamera(180.5, 100)", "Exception: Azimuth must be in range [-180, 180]!"},
        {"vyr.setSphericalCamera(0, -90.5)", "Exception: Inclination must be in range [-90, 90]!"},
        {"vyr.setSphericalCamera(0, 0, 181)", "Exception: Twist must be in range [-180, 180]!"},
        {"vyr.getSphericalCamera()", "[10.0, 20.0, 0.0]"},
        {"vyr.setCameraDistance()", "Exception: Distance cannot be <= 0!"},
        {"vyr.setCameraDistance(1e-14)", "Exception: Distance cannot be <= 0!"},
        {"vyr.setCameraDistance(-1)", "Exception: Distance cannot be <= 0!"},
        {"vyr.setCameraDistance(1e-6)", "None"},
        {"vyr.setStandardView()", "Exception: Must specify a standard view!"},
        {"vyr.setStandardView(0)", "Exception: Must specify a valid standard view!"},
        {"vyr.setStandardView(8)", "Exception: Must specify a valid standard view!"},
        {"vyr.setStandardView(vyr.VIEW_ISOMETRIC)", "None"},
    });
    // Object 3 and a point were given in the same call, and only the object may show up in the
    // log.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("lookAtObject(3)")));
    EXPECT_FALSE(m_host.calls.filter(QStringLiteral("lookAtPoint")).size()) << "with an object the point is ignored";
    // VIEW_ISOMETRIC is 7, the last accepted view, as 0 and 8 are refused above.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("setStandardView(7)")));
}

// Checks what scripts can pass for objects, mappings, images and presets, then reads the host's
// log for the form in which it arrived.
TEST_F(VyrFunctions, MaterialsAndLighting)
{
    // Set before the rows so that 'Studio' raises. The call without a name still gives its own
    // message, because that check comes before the host is asked.
    m_host.failures[QStringLiteral("setLightingPreset")] = QStringLiteral("The preset file is damaged.");
    // A single id and a list of ids are both taken, but an empty list is refused, whereas an empty
    // mapping is allowed. Colour parts are cut to whole numbers, so 255.9 becomes 255 and not 256.
    expectAll({
        {"vyr.getLibraryMaterials(5)", "TypeError: argument 1 must be str, not int"},
        {"vyr.getLibraryMaterials('Materials/Metal')", "['Materials/Metal/Titanium']"},
        {"vyr.getObjectMaterial()", "None"},
        {"vyr.getObjectMaterial(7)", "'Steel'"},
        {"vyr.setObjectMaterial(obj=1)", "Exception: Material cannot be empty!"},
        {"vyr.setObjectMaterial('Brass', [])", "Exception: Cannot be empty!"},
        {"vyr.setObjectMaterial('Brass', [1, 2, 3])", "None"},
        {"vyr.applyMaterialMapping()", "Exception: Must specify the material mapping dictionary!"},
        {"vyr.applyMaterialMapping({1: 'A', '2': 'B'})", "Exception: Keys must be integers!"},
        {"vyr.applyMaterialMapping({1: 2})", "Exception: Values must be strings!"},
        {"vyr.applyMaterialMapping({})", "None"},
        {"vyr.applyMaterialMapping({2: 'B', True: 'A', 1: 'C'})", "None"},
        {"vyr.getMaterialMapping()", "{7: 'Steel'}"},
        {"vyr.setMaterialTemplate()", "Exception: Name cannot be empty!"},
        {"vyr.getBackplateImage(), vyr.getEnvironmentImage()", "(None, '/env/studio.hdz')"},
        {"vyr.setBackplateImage('')", "Exception: Path cannot be empty!"},
        {"vyr.setBackgroundColor([255.9, 0, 0]), vyr.getBackgroundColor()", "(None, (255, 0, 0))"},
        {"vyr.setLightingPreset()", "Exception: Must supply a preset name."},
        {"vyr.setLightingPreset('Studio')", "Exception: The preset file is damaged."},
        {"type(vyr.getActiveEnvironment()).__name__", "'Env'"},
        {"vyr.getEnvironmentImage.__doc__.split('\\n')[0]", "'DEPRECATED in Solvane 8 and will be removed in v9!'"},
    });
    // With no object given the id arrives as the largest unsigned 32-bit number, 2^32 - 1. The
    // host has no material for it, and the script gets None.
    EXPECT_EQ(m_host.calls.filter(QStringLiteral("getObjectMaterial")).first(),
              QStringLiteral("getObjectMaterial(4294967295)"));
    // The list [1, 2, 3] makes one call per object, and the refused rows add none.
    EXPECT_EQ(m_host.calls.filter(QStringLiteral("setObjectMaterial")).size(), 3);
    // The whole list shares a single sync instead of one per object.
    EXPECT_EQ(m_host.calls.filter(QStringLiteral("sync")).size(), 1);
    // An empty dictionary is not mistaken for a missing one: it reaches the host as a mapping
    // without entries.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("applyMaterialMapping()")));
    // Since True == 1 in Python, the dictionary literal keeps one entry for both, with the later
    // value 'C'. The key arrives as 1, and the ids are in ascending order although 2 was written
    // first.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("applyMaterialMapping(1=C 2=B)")))
        << "a later key of the same id replaces the name";
    // With the failure gone the two other answers show: True for a preset that was applied and
    // False for an unknown name. Only a failure with a message becomes an exception.
    m_host.failures.clear();
    expectAll({
        {"vyr.setLightingPreset('Outdoor'), vyr.getLightingPreset()", "(True, 'Outdoor')"},
        {"vyr.setLightingPreset('Nope')", "False"},
    });
}

// Collects the smaller families, then changes the host's answers step by step to reach the
// fallbacks for screenshots, units and resolution.
TEST_F(VyrFunctions, SceneInformationUndoAnimationAndModelSets)
{
    // Zero is a valid animation time and frame although the messages say "positive"; a negative
    // time or a missing frame is refused. Model sets must come as a list, so the tuple ('A',) is
    // refused while the empty list is fine. The tree dump is parsed as JSON before the comparison,
    // so its spacing and line breaks do not matter.
    expectAll({
        {"vyr.getSolvaneVersion()", "(8, 2, 80, '64 bit')"},
        {"vyr.getOS()", "'Debian GNU/Linux 12 64 bit'"},
        {"vyr.getSceneTree()", "Exception: Could not find root group! Make sure to load a scene."},
        {"vyr.setAnimationTime(-0.5)", "Exception: Must specify a positive animation time in seconds!"},
        {"vyr.setAnimationTime(0), vyr.setAnimationFrame(0)", "(None, None)"},
        {"vyr.setAnimationFrame()", "Exception: Must specify a positive animation frame!"},
        {"vyr.getAnimationInfo()", "{'duration': 2.5, 'frames': 60}"},
        {"vyr.setSceneUnit()", "Exception: Invalid unit!"},
        {"vyr.setSceneUnit(vyr.UNIT_CM)", "None"},
        {"vyr.setModelSets(('A',))", "Exception: Names must be defined as a list!"},
        {"vyr.setModelSets([])", "True"},
        {"vyr.newModelSet()", "Exception: Name of model set cannot be empty!"},
        {"vyr.screenshot()", "'/shots/1.png'"},
        {"vyr.getActiveConfiguration()", "{'a': 1, 'b': 2}"},
        {"vyr.setUndoEnabled(False), vyr.isUndoEnabled()", "(None, False)"},
        {"__import__('json').loads(vyr.dumpTree())", "{'name': 'vyr_root'}"},
    });
    // The empty list is passed on and not dropped as if there were nothing to do.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("setModelSets()")));
    // An empty path without a message from the host is still a failure and gets the general text.
    // The host's own message, set next, takes its place.
    m_host.screenshotPath.clear();
    EXPECT_EQ(eval(QStringLiteral("vyr.screenshot()")), QStringLiteral("Exception: Could not take screenshot!"));
    m_host.failures[QStringLiteral("screenshot")] = QStringLiteral("The view has no picture yet.");
    EXPECT_EQ(eval(QStringLiteral("vyr.screenshot()")), QStringLiteral("Exception: The view has no picture yet."));

    // The scale is the number of units in a metre. A name needs a very close match: 39.37 is
    // inches but 39.3699 is unknown, and 1.0002 no longer counts as metres.
    const struct {
        float scale;
        const char *unit;
    } units[] = {{39.3699f, "unknown"}, {39.37f, "in"}, {1.0002f, "unknown"}, {1.f, "m"}, {1000.f, "mm"}};
    for (const auto &u : units)
        EXPECT_EQ(unitNameForScale(u.scale), QString::fromUtf8(u.unit)) << u.scale;
    // The scene information uses the same 400x400 fallback as renderImage() when the host has no
    // resolution.
    m_host.haveResolution = false;
    // A hundred units to the metre, which has to be named cm below.
    m_host.unitScale = 100.f;
    EXPECT_EQ(eval(QStringLiteral("vyr.getSceneInfo()")),
              QStringLiteral("{'name': 'Lamp', 'file': '/p/lamp.qsn', 'triangles': 12, 'objects': 2, 'nurbs': 0, "
                             "'curves': 0, 'unit': 'cm', 'unitScale': 100.0, 'width': 400, 'height': 400}"));
}

} // namespace

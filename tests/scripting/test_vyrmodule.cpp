// The vyr module: its constants, the Env type, the helpers its function
// families share, and what every host-reaching call does without a host.
#include "scripttest.h"

#include "scripting/modules/vyrhelpers.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pyenv.h"
#include "scripting/types/pyrenderoptions.h"
#include "support/testsupport.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>


using namespace scripttest;

namespace {

// One Python expression and the text that eval must give for it: the repr of the value, or the
// exception's type and message when it raises.
struct Case {
    const char *expression;
    const char *outcome;
};

class VyrModule : public ScriptTest {
protected:
    void expectAll(std::initializer_list<Case> cases)
    {
        // Rows run in order within one test and share its context and host, so a row may depend on
        // what an earlier one set. A mismatch names its expression and the loop goes on to the
        // next row.
        for (const Case &c : cases)
            EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.outcome)) << c.expression;
    }
    // The pending error's text, cleared.
    static QString takeErrorText()
    {
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        // PyErr_Fetch clears the pending error and hands over its three references, which the
        // PyRefs below then hold. With nothing pending, value stays null and the result is an
        // empty string, so a missing error shows up as a text mismatch.
        PyErr_Fetch(&type, &value, &traceback);
        PyRef t(type), v(value), tb(traceback), text(value ? PyObject_Str(value) : nullptr);
        return text ? QString::fromUtf8(PyUnicode_AsUTF8(text.get())) : QString();
    }
};

TEST_F(VyrModule, ConstantsAndTypes)
{
    // The two counts, 50 upper-case names and 93 callables starting with a lower-case letter, pin
    // the size of the module's public surface: adding or removing such a name must change them
    // too. Different constant families reuse the same numbers, and the row with 3 pins a gap in
    // the XR_CENTER_ values.
    expectAll({
        {"(vyr.RENDER_MODE_ADVANCED, vyr.UNIT_MM, vyr.EXPORT_OBJ, vyr.EXPORT_SINGLE_COLOR, vyr.EXPORT_SUB_DIV_POLYCOUNT)",
         "(0, 0, 0, 0, 0)"},
        {"(vyr.EXPORT_SUB_DIV_EDGE_LENGTH, vyr.EXPORT_SUB_DIV_NORMAL, vyr.EXPORT_SUB_DIV_ADAPTIVE)", "(1, 1, 2)"},
        {"(vyr.XR_CENTER_CAMERA, vyr.XR_CENTER_CAMERA_PIVOT, vyr.XR_TYPE_CUSTOM)", "(4, 5, 5)"},
        {"3 in [v for k, v in vars(vyr).items() if k.startswith('XR_CENTER_')]", "False"},
        {"(vyr.DIALOG_LABEL, vyr.VIEW_ISOMETRIC, vyr.UNIT_M, vyr.RENDER_MODE_SAMPLES, vyr.EXPORT_STL)", "(7, 7, 4, 2, 4)"},
        {"len([k for k in vars(vyr) if k.isupper()])", "50"},
        {"(vyr.RenderOptions.__name__, vyr.Env.__name__, vyr.SceneNode.__name__)", "('RenderOptions', 'Env', 'SceneNode')"},
        {"(vyr.NODE_TYPE_GROUP, vyr.NODE_TYPE_OBJECT, vyr.NODE_TYPE_ANIMATION, vyr.NODE_TYPE_MODEL_SET, vyr.NODE_TYPE_MODEL)",
         "(1, 2, 3, 4, 5)"},
        {"len([n for n in dir(vyr) if callable(getattr(vyr, n)) and n[0].islower()])", "93"},
        {"vyr.__doc__.startswith('The module contains various classes')", "True"},
        {"vyrmath.__doc__", "'The module contains a vector and matrix class for mathematical operations.'"},
    });
}

TEST_F(VyrModule, EnvForwardsToTheHostAfterItsChecks)
{
    // Each vyr.Env() is a new object, yet getters see what earlier rows set, because the state
    // lives in the host. The order therefore matters: getBrightness reads back the 0.001 of an
    // earlier row as the nearest float, and occlusion shadows are refused only because the row
    // before them turned ground shadows off by calling the setter without an argument.
    expectAll({
        {"vyr.Env(1, 2, x=3).setRotation(0)", "True"},
        {"vyr.Env().setRotation(359.5)", "True"},
        {"vyr.Env().setRotation(360)", "Exception: Environment rotation must be a float in range [0, 360[!"},
        {"vyr.Env().setRotation(-0.1)", "Exception: Environment rotation must be a float in range [0, 360[!"},
        {"vyr.Env().setHeight(0.5), vyr.Env().setHeight(-0.5)", "(True, True)"},
        {"vyr.Env().setHeight(0.6)", "Exception: Environment height must be a float in range [-0.5, 0.5]!"},
        {"vyr.Env().setBrightness(0)", "Exception: Environment brightness must be a float larger than 0!"},
        {"vyr.Env().setBrightness()", "Exception: Environment brightness must be a float larger than 0!"},
        {"vyr.Env().setBrightness(0.001)", "True"},
        {"vyr.Env().setBrightness('a')", "TypeError: must be real number, not str"},
        {"vyr.Env().setSize(0)", "Exception: Environment size must be a float larger than 0!"},
        {"vyr.Env().setGroundSize(-1)", "Exception: Environment ground size must be a number larger than zero!"},
        {"vyr.Env().setGroundSize(size=5), vyr.Env().getGroundSize()", "(True, 5.0)"},
        {"vyr.Env().getBrightness()", "0.0010000000474974513"},
        {"vyr.Env().setGroundShadows(2.5)", "TypeError: 'float' object cannot be interpreted as an integer"},
        {"vyr.Env().setGroundShadows(256)", "OverflowError: unsigned byte integer is greater than maximum"},
        {"vyr.Env().setGroundShadows(), vyr.Env().getGroundShadows()", "(True, False)"},
        {"vyr.Env().setOcclusionGroundShadows(True)",
         "Exception: Occlusion ground shadows cannot be enabled when ground shadows are disabled!"},
        {"vyr.Env().setOcclusionGroundShadows(False)", "True"},
        {"vyr.Env().setGroundShadows(True), vyr.Env().setOcclusionGroundShadows(True)", "(True, True)"},
        {"vyr.Env().getOcclusionGroundShadows()", "True"},
        {"vyr.Env().setGroundReflections(1), vyr.Env().getGroundReflections()", "(True, True)"},
        {"vyr.Env().setFlattenGround(True), vyr.Env().getFlattenGround()", "(True, True)"},
        {"vyr.Env().setBackgroundColor((1, 2))", "Exception: Must have size 3 (x, y, z)!"},
        {"vyr.Env().setBackgroundColor([255, 127.9, 0]), vyr.Env().getBackgroundColor()", "(None, (255, 127, 0))"},
        {"vyr.Env().setGroundShadowsColor((4, 5, 6)), vyr.Env().getGroundShadowsColor()", "(True, (4, 5, 6))"},
        {"vyr.Env().getBackplateImage()", "None"},
        {"vyr.Env().setBackplateImage()", "Exception: Path cannot be empty!"},
        {"vyr.Env().setBackplateImage('/b.png'), vyr.Env().getBackplateImage()", "(True, '/b.png')"},
        {"vyr.Env().getLightingEnvironment()", "'/env/studio.hdz'"},
        {"vyr.Env().setLightingEnvironment()", "True"},
        {"vyr.Env().setLightingEnvironment(path='/env/other.exr')", "True"},
        {"vyr.Env().getName()", "'Studio'"},
        {"(lambda e: repr(e) == '<vyr.Env object at 0x%x, name: \"Studio\">' % id(e))(vyr.Env())", "True"},
    });
    // 359.5 was the last rotation in range; 360 and -0.1 came after it, so a leak of either would
    // show here.
    EXPECT_EQ(m_host.rotation, 359.5f) << "refused values never reach the host";
    // The tuple row ended on -0.5, and the 0.6 tried after it was refused.
    EXPECT_FLOAT_EQ(m_host.height, -0.5f);
    // The 127.9 given for green is cut to 127, not rounded to 128.
    EXPECT_EQ(m_host.background, QColor(255, 127, 0));
    EXPECT_EQ(m_host.environmentImagesSet, (QStringList{QStringLiteral("/env/studio.hdz"), QStringLiteral("/env/other.exr")}))
        << "without a path the current image is applied again";
    // With no current image there is nothing to apply again, so the setter called without a path
    // reports False instead of raising.
    m_host.environmentImage.clear();
    EXPECT_EQ(eval(QStringLiteral("vyr.Env().getLightingEnvironment()")), QStringLiteral("''"));
    EXPECT_EQ(eval(QStringLiteral("vyr.Env().setLightingEnvironment()")), QStringLiteral("False"));
}

TEST_F(VyrModule, WithoutAHostEveryHostCallRaises)
{
    // The fixture's host object stays alive and is only uninstalled, so its counters can still be
    // read at the end.
    setScriptHost(nullptr);
    const char *none = "Exception: No script host installed!";
    // The last two rows show what works without a host: setMaxSamplesRendering only fills the
    // options' own dict, where render_mode becomes 2, the value of RENDER_MODE_SAMPLES, and
    // vyrmath does plain arithmetic.
    expectAll({
        {"vyr.Env().getName()", none},
        {"vyr.Env().setRotation(10)", none},
        {"repr(vyr.Env())", none},
        {"vyr.RenderOptions().setAdvancedRendering(4)", none},
        {"__import__('advanced').getLog()", none},
        {"vyr.RenderOptions().setMaxSamplesRendering(4).getDict()['render_mode']", "2"},
        {"vyrmath.Vector(1).len() > 0", "True"},
    });
    // The context is torn down here, while no host is installed, so that the count below also
    // covers its destruction.
    m_context.reset();
    EXPECT_EQ(m_host.reenabled, 0);
}

TEST_F(VyrModule, HostMessagesBecomeOneException)
{
    // The Python calls below are made directly from C++ and not through eval, so the context has
    // to be active for the whole test.
    KScriptContext::Activation active(*m_context);
    {
        // While this scope records, the boxes answer at once: warnings and notes with Ok, the
        // question below with No.
        KScopedMessageBoxMode recording(1);
        EXPECT_EQ(KMessageBox::warning(nullptr, QStringLiteral("T"), QStringLiteral("first")), QMessageBox::Ok);
        EXPECT_EQ(KMessageBox::information(nullptr, QStringLiteral("T"), QStringLiteral("note")), QMessageBox::Ok);
        {
            // A nested scope starts with a list of its own. If "first" from the outer scope were
            // visible here, raiseHostMessages would return null instead of its argument.
            KScopedMessageBoxMode inner(1);
            EXPECT_EQ(KMessageBox::question(nullptr, QStringLiteral("T"), QStringLiteral("sure?")), QMessageBox::No);
            // The added reference goes in with the call; on success the same object comes back as
            // kept and is released below.
            Py_INCREF(Py_True);
            PyObject *kept = raiseHostMessages(Py_True);
            EXPECT_EQ(kept, Py_True) << "questions are not among the flags";
            Py_XDECREF(kept);
        }
        KMessageBox::critical(nullptr, QStringLiteral("T"), QStringLiteral("second"));
        // Notes are recorded too, but they can only be fetched by their own flag: the exception
        // text below joins "first" and "second" and leaves out "note", which was shown between
        // them.
        EXPECT_EQ(KMessageBox::getMessages(KMessageBox::InformationType), QStringList{QStringLiteral("note")});
        // No release follows this one, because the call is expected to fail and return null.
        Py_INCREF(Py_True);
        EXPECT_EQ(raiseHostMessages(Py_True), nullptr);
        EXPECT_EQ(takeErrorText(), QStringLiteral("first\nsecond"));
    }
    EXPECT_TRUE(KMessageBox::getMessages(~0).isEmpty()) << "nothing is recorded outside a scope";
}

TEST_F(VyrModule, FoldersAreMadeAndTestedForWriting)
{
    KScriptContext::Activation active(*m_context);
    testsupport::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    // Neither a nor b exists yet, so one call has to create the whole path.
    EXPECT_TRUE(ensureWritableFolder(base + QStringLiteral("/a/b")));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a/b")).isDir());

    // A plain file where a parent folder is needed makes creation fail whatever the user's
    // permissions are.
    testsupport::writeFile(dir.file("file"), "x");
    const QString underFile = base + QStringLiteral("/file/sub");
    EXPECT_FALSE(ensureWritableFolder(underFile));
    EXPECT_EQ(takeErrorText(), QStringLiteral("Could not create folder: \"%1\"!").arg(underFile));
}

TEST_F(VyrModule, RenderOptionsReachTheHostAsAMap)
{
    // The setters return the options object, which lets them be chained inside one expression.
    KScriptValue options = m_context->run(QStringLiteral("vyr.RenderOptions().setThreads(2).setRegion((1, 2, 3, 4))"),
                                          KScriptContext::Eval, false);
    // A subclass without any changes, to show that the conversion wants exactly vyr.RenderOptions
    // and not something derived from it.
    KScriptValue sub = m_context->run(QStringLiteral("type('Sub', (vyr.RenderOptions,), {})()"), KScriptContext::Eval, false);
    // The constructor accepts this tuple unchecked; it is refused only when the options are
    // converted for the host.
    KScriptValue tuple = m_context->run(QStringLiteral("vyr.RenderOptions({'__VERSION': 4, 'region': (1, 2)})"),
                                        KScriptContext::Eval, false);
    KScriptContext::Activation active(*m_context);
    QVariantMap map;
    ASSERT_TRUE(renderOptionsToMap(options.object(), map));
    // setThreads arrives as engine_threads, the tuple given to setRegion arrives as a list, and
    // __VERSION is present although the expression never set it.
    EXPECT_EQ(map, (QVariantMap{{QStringLiteral("__VERSION"), 4},
                                {QStringLiteral("engine_threads"), 2},
                                {QStringLiteral("region"), QVariantList{1, 2, 3, 4}}}));
    // Each refusal is followed by takeErrorText, which also clears the error, so that the next
    // call starts with none pending.
    EXPECT_FALSE(renderOptionsToMap(sub.object(), map));
    EXPECT_EQ(takeErrorText(), QStringLiteral("Options must be of type vyr.RenderOptions!"));
    EXPECT_FALSE(renderOptionsToMap(Py_None, map));
    EXPECT_EQ(takeErrorText(), QStringLiteral("Options must be of type vyr.RenderOptions!"));
    EXPECT_FALSE(renderOptionsToMap(tuple.object(), map));
    EXPECT_EQ(takeErrorText(), QStringLiteral("Unsupported value: (1, 2)"));

    // What the host gives back is wrapped without checks.
    PyRef wrapped(renderOptionsWrap(variantMapToPython({{QStringLiteral("region"), false},
                                                        {QStringLiteral("anything"), 1}})));
    ASSERT_TRUE(wrapped);
    PyRef dict(renderOptionsGetDict(wrapped.get()));
    PyRef repr(PyObject_Repr(dict.get()));
    // A false region becomes None and the unknown key is kept. QVariantMap iterates in key order,
    // which puts 'anything' first; '__VERSION' would sort before both, so its place at the end
    // shows that it is added afterwards.
    EXPECT_STREQ(PyUnicode_AsUTF8(repr.get()), "{'anything': 1, 'region': None, '__VERSION': 4}");
}

TEST_F(VyrModule, FilterArgument)
{
    KScriptContext::Activation active(*m_context);
    // This local type hides the Case at the top of the file; an empty error means that parsing
    // must succeed.
    struct Case {
        const char *args;
        const char *kwargs;
        const char *filter;
        const char *error;
    };
    const Case cases[] = {
        {"()", "{}", "", ""},
        {"('mat*',)", "{}", "mat*", ""},
        {"()", "{'filter': '\u00e9'}", "\u00e9", ""},
        {"(5,)", "{}", "", "argument 1 must be str, not int"},
        {"()", "{'other': 'x'}", "", "'other' is an invalid keyword argument for this function"},
    };
    for (const Case &c : cases) {
        PyRef args(PyRun_String(c.args, Py_eval_input, m_context->globals(), m_context->globals()));
        PyRef kwargs(PyRun_String(c.kwargs, Py_eval_input, m_context->globals(), m_context->globals()));
        // The starting text shows whether filter gets written: in the first row, with no argument
        // at all, it must become empty and not stay "unchanged".
        QString filter = QStringLiteral("unchanged");
        const bool ok = parseFilterArgument(args.get(), kwargs.get(), filter);
        EXPECT_EQ(ok, !*c.error) << c.args << c.kwargs;
        // takeErrorText runs only after a failure, where it also clears the error before the next
        // row.
        EXPECT_EQ(ok ? QString() : takeErrorText(), QString::fromUtf8(c.error));
        if (ok) {
            EXPECT_EQ(filter, QString::fromUtf8(c.filter));
        }
    }
}

} // namespace

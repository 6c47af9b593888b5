// The configurator's script runners: empty and missing paths,
// scripts that end through SystemExit with 0 and 3, a raising script, and
// each run in a fresh context that leaves nothing behind.
#include "scripttest.h"

#include "kscene/configurator/scriptsettings.h"
#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

using namespace scripttest;

namespace {

// Runs scripts through ScriptSettings and runScriptFile() and judges them by their return value,
// the critical messages they log and the number of live contexts. A Qt message handler gets no
// user data, so the messages are collected in this global list. SetUp() empties it before
// installing the handler, and within a test it only grows, so the second failure is found at index
// 1.
QStringList g_critical;

void recordCritical(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Messages of other types are dropped while this handler is installed.
    if (type == QtCriticalMsg)
        g_critical << text;
}

class ScriptRunners : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        g_critical.clear();
        m_previous = qInstallMessageHandler(recordCritical);
    }
    void TearDown() override
    {
        // Goes first, so that messages from the base class's clean-up reach the earlier handler
        // again.
        qInstallMessageHandler(m_previous);
        ScriptTest::TearDown();
    }
    QString script(const char *name, const char *text)
    {
        const QString path = m_dir.filePath(QLatin1String(name));
        testsupport::writeFile(path.toStdString(), text);
        return path;
    }

    QTemporaryDir m_dir;
    // If SetUp() stops early, this is still null, and installing null in TearDown() gives Qt's
    // default handler.
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ScriptRunners, EmptyPathsRunNothingAndLogNothing)
{
    Configurator::ScriptSettings settings;
    // With no path set a run returns false, but that is not worth a message.
    EXPECT_FALSE(settings.runSelectionChangedScript());
    EXPECT_FALSE(settings.runScreenshotScript());
    EXPECT_TRUE(g_critical.isEmpty()) << g_critical.join('\n').toStdString();
}

TEST_F(ScriptRunners, AMissingFileIsLoggedWithItsPath)
{
    Configurator::ScriptSettings settings;
    const QString missing = m_dir.filePath(QStringLiteral("gone.py"));
    settings.setSelectionChangedScript(missing);
    settings.setScreenshotScript(missing);
    EXPECT_EQ(settings.selectionChangedScript(), missing) << "setting never checks the file";
    const int contexts = KScriptContext::contextCount();
    EXPECT_FALSE(settings.runSelectionChangedScript());
    EXPECT_FALSE(settings.runScreenshotScript());
    EXPECT_EQ(KScriptContext::contextCount(), contexts) << "no context for a missing file";
    // Fatal, because the two entries are read by index below, in the order of the runs.
    ASSERT_EQ(g_critical.size(), 2);
    EXPECT_EQ(g_critical[0], QStringLiteral("Selection changed script not found at ") + missing);
    EXPECT_EQ(g_critical[1], QStringLiteral("Screenshot script not found at ") + missing);
}

TEST_F(ScriptRunners, ExitCodesDecideAndFailuresNameCodeAndPath)
{
    // The context is gone after the run, so the script leaves a file beside itself as proof that
    // it ran.
    const QString ok = script("ok.py", "open(__file__ + '.ran', 'w').write('x')\n"
                                       "raise SystemExit(0)\n");
    const QString three = script("three.py", "raise SystemExit(3)\n");
    const QString raising = script("raising.py", "raise ValueError('no')\n");
    Configurator::ScriptSettings settings;
    settings.setScreenshotScript(ok);
    EXPECT_TRUE(settings.runScreenshotScript());
    EXPECT_TRUE(QFileInfo::exists(ok + QStringLiteral(".ran"))) << "the script ran";
    EXPECT_TRUE(g_critical.isEmpty()) << g_critical.join('\n').toStdString();

    settings.setSelectionChangedScript(three);
    // KScriptContext does not treat an exit as a failure, but here a code other than 0 makes the
    // run unsuccessful.
    EXPECT_FALSE(settings.runSelectionChangedScript());
    ASSERT_EQ(g_critical.size(), 1);
    // The blank after the 3 keeps a code such as 30 from matching.
    EXPECT_TRUE(g_critical[0].startsWith(QStringLiteral("Script failed to run with exit code= 3 "))) << g_critical[0].toStdString();
    EXPECT_TRUE(g_critical[0].contains(three)) << g_critical[0].toStdString();

    EXPECT_FALSE(Configurator::runScriptFile(raising));
    ASSERT_EQ(g_critical.size(), 2);
    EXPECT_TRUE(g_critical[1].contains(raising));
}

TEST_F(ScriptRunners, EachRunHasAFreshContext)
{
    const QString set = script("set.py", "left_behind = 1\n");
    // The bare name raises a NameError unless the first script's variable survived, so the
    // expected result of this run is false.
    const QString read = script("read.py", "left_behind\n");
    const int contexts = KScriptContext::contextCount();
    EXPECT_TRUE(Configurator::runScriptFile(set));
    EXPECT_EQ(KScriptContext::contextCount(), contexts) << "the context is gone after the run";
    EXPECT_FALSE(Configurator::runScriptFile(read)) << "nothing of the first run is left";
}

} // namespace

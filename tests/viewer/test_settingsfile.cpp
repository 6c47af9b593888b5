// The viewer's settings file: where it lives, first run and later runs, and
// the program itself creating and saving it.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtGui/QImage>

#include <optional>

#include <sys/stat.h>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/settingsfile.h"
#include "support/testdriver/testdriver.h"
#include "vyrcore/ksettings.h"

namespace {

const char *const kEnv = "SOLVANEVIEWER8";
const QString kApp = QStringLiteral("Solvane Viewer 8");

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Environment, native settings scopes and the configuration folder all
// point into one temporary folder while this lives.
class SettingsPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (root() + "/config").toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root() + "/user");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root() + "/system");
        qunsetenv(kEnv);
    }
    void TearDown() override
    {
        qunsetenv(kEnv);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        KSettings::setFilePath(QString());
    }
    QString root() const { return QString::fromStdString(m_dir.path()); }
    void setNative(QSettings::Scope scope, const std::optional<QString> &value)
    {
        QSettings s(QSettings::NativeFormat, scope, QStringLiteral("Tovrin"), kApp);
        if (value)
            s.setValue(QStringLiteral("ResourceFolder"), *value);
        else
            s.remove(QStringLiteral("ResourceFolder"));
        s.sync();
    }

private:
    testsupport::TempDir m_dir;
    QByteArray m_oldConfig;
};

TEST_F(SettingsPlace, FolderFollowsEnvironmentAndNativeSettings)
{
    struct Case {
        const char *name;
        QString env;
        std::optional<QString> user;
        std::optional<QString> system;
        QString expected;
    };
    const QString r = root();
    const std::vector<Case> cases = {
        {"environment", r + "/env", {}, {}, r + "/env/" + kApp},
        {"nothing: the user's configuration folder", {}, {}, {}, r + "/config/Tovrin/" + kApp},
        {"stored dot uses the environment", r + "/env", QStringLiteral("."), {}, r + "/env/" + kApp},
        {"stored with the name", r + "/env", r + "/x/" + kApp + "/cfg", {}, r + "/x/" + kApp + "/cfg"},
        {"stored without the name", {}, r + "/x", {}, r + "/x/" + kApp},
        {"name in another case", {}, r + "/solvane viewer 8", {}, r + "/solvane viewer 8/" + kApp},
        {"system scope only", {}, {}, r + "/sys", r + "/sys/" + kApp},
        {"user scope wins", {}, r + "/u", r + "/sys", r + "/u/" + kApp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.env.isEmpty())
            qunsetenv(kEnv);
        else
            qputenv(kEnv, c.env.toUtf8());
        setNative(QSettings::UserScope, c.user);
        setNative(QSettings::SystemScope, c.system);
        EXPECT_EQ(viewer::settingsFolder(), c.expected);
        EXPECT_EQ(viewer::settingsFilePath(), c.expected + "/DEVodero8Settings.xml");
    }
    EXPECT_EQ(viewer::settingsFileName(), QStringLiteral("DEVodero8Settings.xml"));
}

TEST_F(SettingsPlace, FirstRunCreatesPrivateFileAndSeedsOnce)
{
    const QString folder = root() + "/a/b/" + kApp;
    qputenv(kEnv, (root() + "/a/b").toUtf8());
    QDir().mkpath(folder);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + "/watch-configurator.png"));

    EXPECT_EQ(viewer::initializeSettings(), QString());
    const QString path = viewer::settingsFilePath();
    EXPECT_EQ(modeOf(path), 0600);
    const QVariantList recent = KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList();
    ASSERT_EQ(recent.size(), 2);
    const QVariantMap watch = recent[0].toMap();
    EXPECT_EQ(watch.value("filepath").toString(), folder + "/watch-configurator.zvp");
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(watch.value("pixmap").toByteArray()), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(8, 6));
    EXPECT_EQ(recent[1].toMap().value("filepath").toString(), folder + "/ring-configurator.zvp");
    EXPECT_TRUE(recent[1].toMap().value("pixmap").toByteArray().isEmpty());

    // Emptied and saved: the next run does not seed again.
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), QVariantList(), QString());
    ASSERT_TRUE(viewer::saveSettings());
    EXPECT_EQ(modeOf(path), 0600);
    KSettings::setFilePath(QString());
    EXPECT_EQ(viewer::initializeSettings(), QString());
    EXPECT_TRUE(KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().isEmpty());
    EXPECT_TRUE(KSettings(QStringLiteral("misc")).contains(QStringLiteral("recent_files")));
}

TEST_F(SettingsPlace, FailuresGiveTheirTextsAndKeepDefaults)
{
    // A file where the folder should be: nothing can be created.
    testsupport::writeFile(root().toStdString() + "/blocked", "x");
    qputenv(kEnv, (root() + "/blocked").toUtf8());
    const QString path = viewer::settingsFilePath();
    EXPECT_EQ(viewer::initializeSettings(), QStringLiteral("KSettings: Failed to open device for writing!  "
                                                           "Failed to load configuration file: ") +
                                                path);
    EXPECT_EQ(KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().size(), 2);
    EXPECT_FALSE(viewer::saveSettings());

    // A file that is not a settings file: no seed, and saving replaces it.
    qputenv(kEnv, (root() + "/broken").toUtf8());
    QDir().mkpath(root() + "/broken/" + kApp);
    const QString broken = viewer::settingsFilePath();
    testsupport::writeFile(broken.toStdString(), "<settings><value key='x' type='int'>1</value>");
    EXPECT_EQ(viewer::initializeSettings(), QStringLiteral("Failed to load configuration file: ") + broken);
    EXPECT_FALSE(KSettings(QStringLiteral("misc")).contains(QStringLiteral("recent_files")));
    KSettings(QStringLiteral("ui")).setValue(QStringLiteral("backgroundColor"), QStringLiteral("#000000"));
    ASSERT_TRUE(viewer::saveSettings());
    EXPECT_TRUE(KSettings::load());
    EXPECT_EQ(KSettings(QStringLiteral("ui")).value(QStringLiteral("backgroundColor")).toString(), "#000000");
}

// The program binds, seeds and saves the file; the password never shows.
TEST(ViewerProgram, CreatesAndSavesTheSettingsFile)
{
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString program = QString::fromStdString(testsupport::binaryDir()) + "/solvane-viewer";
    struct Run {
        const char *name;
        bool withVariable;
        QString expectedFile;
    } const runs[] = {
        {"with the variable", true, root + "/env/" + kApp + "/DEVodero8Settings.xml"},
        {"without it", false, root + "/home/.config/Tovrin/" + kApp + "/DEVodero8Settings.xml"},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(kEnv);
        env.remove("XDG_CONFIG_HOME");
        env.insert("HOME", root + "/home");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Offscreen needs no display; without one it loads no GL driver.
        env.remove("DISPLAY");
        if (run.withVariable)
            env.insert(kEnv, root + "/env");
        // The package does not exist: the program says so, then the script
        // closes its window.
        const QString script = root + "/script.txt";
        testsupport::writeFile(script.toStdString(), "wait-box 30\nclose\n");
        env.insert(viewer::TestDriver::kScriptVariable, script);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {"--pw", "hunter2-secret", "some.zvp"});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        const std::string report = testsupport::readFile((script + ".out").toStdString());
        EXPECT_NE(report.find("box critical Missing Package File | "), std::string::npos) << report;
        EXPECT_NE(report.find("some.zvp"), std::string::npos) << report;
        EXPECT_FALSE(output.contains("hunter2")) << output.toStdString();
        EXPECT_EQ(modeOf(run.expectedFile), 0600);
        // The seed exists only in memory until the save at exit.
        auto store = KSettings::fromPath(run.expectedFile);
        ASSERT_TRUE(store->read()) << store->errorString().toStdString();
        EXPECT_EQ(store->value("misc.recent_files").toList().size(), 2);
        EXPECT_FALSE(QFileInfo::exists(root + "/" + kApp));
    }
}

} // namespace

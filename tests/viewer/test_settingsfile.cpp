// The viewer's settings file: where it lives, first run and later runs, and
// the program itself creating and saving it.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <optional>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/settingsfile.h"
#include "viewer/app/settingswriter.h"
#include "support/testdriver/testdriver.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrrender.h"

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
    // Only the samples that are there are listed: the ring's package is not.
    testsupport::writeFile((folder + "/watch-configurator.zvp").toStdString(), "PK");

    QString notice = QStringLiteral("stale");
    EXPECT_EQ(viewer::initializeSettings(&notice), QString());
    EXPECT_EQ(notice, QString()) << "nothing to tell";
    const QString path = viewer::settingsFilePath();
    EXPECT_EQ(modeOf(path), 0600);
    const QVariantList recent = KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList();
    ASSERT_EQ(recent.size(), 1);
    const QVariantMap watch = recent[0].toMap();
    EXPECT_EQ(watch.value("filepath").toString(), folder + "/watch-configurator.zvp");
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(watch.value("pixmap").toByteArray()), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(8, 6));

    // Emptied and saved: the next run does not seed again.
    KSettings(QStringLiteral("misc")).setValue(QStringLiteral("recent_files"), QVariantList(), QString());
    ASSERT_TRUE(viewer::saveSettings());
    EXPECT_EQ(modeOf(path), 0600);
    KSettings::setFilePath(QString());
    EXPECT_EQ(viewer::initializeSettings(), QString());
    EXPECT_TRUE(KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().isEmpty());
    EXPECT_TRUE(KSettings(QStringLiteral("misc")).contains(QStringLiteral("recent_files")));

    // An empty file, as a run killed before its first save used to leave,
    // holds nothing: it is seeded as on the first run.
    KSettings::setFilePath(QString());
    testsupport::writeFile(path.toStdString(), "");
    EXPECT_EQ(viewer::initializeSettings(&notice), QString());
    EXPECT_EQ(notice, QString());
    EXPECT_EQ(KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().size(), 1);
    KSettingsIO stored(path);
    ASSERT_TRUE(stored.read());
    EXPECT_EQ(stored.value(QStringLiteral("misc.recent_files")).toList().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path + ".backup"));
}

// The user keeps the settings elsewhere and links them in: the first save
// writes the file the link ends at, in its own folder, and the link stays.
// Links planted at the names of the temporaries are never followed.
TEST_F(SettingsPlace, ALinkedSettingsFileStaysALink)
{
    qputenv(kEnv, root().toUtf8());
    const QString folder = root() + "/" + kApp;
    QDir().mkpath(folder);
    QDir().mkpath(root() + "/dotfiles");
    const std::string kept = (root() + "/dotfiles/settings.xml").toStdString();
    KSettingsIO seed(QString::fromStdString(kept));
    seed.setValue(QStringLiteral("ui.undoCameraMovements"), true);
    ASSERT_TRUE(seed.write());
    const std::string link = viewer::settingsFilePath().toStdString();
    ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
    testsupport::TempDir outside;
    const std::string victim = outside.file("victim");
    testsupport::writeFile(victim, "the user's own file");
    const testsupport::PlantedLinks beside(link, victim), besideKept(kept, victim);

    EXPECT_EQ(viewer::initializeSettings(), QString());
    EXPECT_TRUE(KSettings(QStringLiteral("ui")).value(QStringLiteral("undoCameraMovements")).toBool());
    KSettings(QStringLiteral("ui")).setValue(QStringLiteral("undoCameraMovements"), false);
    ASSERT_TRUE(viewer::saveSettings());

    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
    KSettingsIO stored(QString::fromStdString(kept));
    ASSERT_TRUE(stored.read());
    EXPECT_FALSE(stored.value(QStringLiteral("ui.undoCameraMovements")).toBool());
    EXPECT_EQ(modeOf(QString::fromStdString(kept)), 0600);
    EXPECT_EQ(beside.damage(), "");
    EXPECT_EQ(besideKept.damage(), "");
}

TEST_F(SettingsPlace, FailuresGiveTheirTextsAndKeepDefaults)
{
    // A file where the folder should be: nothing can be created.
    testsupport::writeFile(root().toStdString() + "/blocked", "x");
    qputenv(kEnv, (root() + "/blocked").toUtf8());
    const QString path = viewer::settingsFilePath();
    QString notice;
    EXPECT_EQ(viewer::initializeSettings(&notice), QStringLiteral("KSettings: Failed to open device for writing!  "
                                                                  "Failed to load configuration file: ") +
                                                       path);
    EXPECT_EQ(notice, "The settings file " + path +
                          " could not be created, so changes to the settings are not saved.");
    EXPECT_TRUE(KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList().isEmpty())
        << "no sample package is there";
    EXPECT_TRUE(KSettings(QStringLiteral("misc")).contains(QStringLiteral("recent_files")));
    EXPECT_FALSE(viewer::saveSettings());

    // A file that is not a settings file, or one too large to read: no
    // seed, the file is kept aside before anything is saved, and saving
    // makes a new one.
    struct Bad {
        const char *name;
        std::function<void(const std::string &)> make;
    } const bad[] = {
        {"malformed", [](const std::string &p) { testsupport::writeFile(p, "<settings><value key='x' type='int'>1</value>"); }},
        {"over-size", [](const std::string &p) {
             testsupport::writeFile(p, "<settings>");
             ASSERT_EQ(::truncate(p.c_str(), off_t(KSettingsIO::kMaxFileSize) + 1), 0);
         }},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        qputenv(kEnv, (root() + "/" + b.name).toUtf8());
        QDir().mkpath(root() + "/" + b.name + "/" + kApp);
        const QString broken = viewer::settingsFilePath();
        b.make(broken.toStdString());
        const qint64 size = QFileInfo(broken).size();
        const QString backup = broken + ".backup";
        EXPECT_EQ(viewer::initializeSettings(&notice),
                  QStringLiteral("Failed to load configuration file: ") + broken + " (kept as " + backup + ")");
        EXPECT_EQ(notice, "The settings file " + broken +
                              " could not be read, so the default settings are used. The file was kept as " +
                              backup + ".");
        EXPECT_FALSE(KSettings(QStringLiteral("misc")).contains(QStringLiteral("recent_files")));
        EXPECT_FALSE(QFileInfo::exists(broken));
        EXPECT_EQ(QFileInfo(backup).size(), size);
        KSettings(QStringLiteral("ui")).setValue(QStringLiteral("backgroundColor"), QStringLiteral("#000000"));
        ASSERT_TRUE(viewer::saveSettings());
        EXPECT_TRUE(KSettings::load());
        EXPECT_EQ(KSettings(QStringLiteral("ui")).value(QStringLiteral("backgroundColor")).toString(), "#000000");
        EXPECT_EQ(QFileInfo(backup).size(), size) << "the backup is never written over";
    }

    // Every backup name taken: the file that did not read stays as it is,
    // and nothing is ever saved over it.
    qputenv(kEnv, (root() + "/full").toUtf8());
    QDir().mkpath(root() + "/full/" + kApp);
    const QString kept = viewer::settingsFilePath();
    const std::string bytes = "<settings><value key='ui.x' type='int'>1</value>";
    testsupport::writeFile(kept.toStdString(), bytes);
    for (int i = 0; i < 1000; ++i)
        testsupport::writeFile((kept + ".backup" + (i ? "." + QString::number(i) : QString())).toStdString(), "b");
    EXPECT_EQ(viewer::initializeSettings(&notice), QStringLiteral("Failed to load configuration file: ") + kept +
                                                       " (it could not be kept aside; the settings are not saved)");
    EXPECT_EQ(notice, "The settings file " + kept +
                          " could not be read, so the default settings are used. It is left as it is, and changes "
                          "to the settings are not saved.");
    KSettings(QStringLiteral("ui")).setValue(QStringLiteral("backgroundColor"), QStringLiteral("#000000"));
    EXPECT_FALSE(viewer::saveSettings());
    EXPECT_EQ(testsupport::readFile(kept.toStdString()), bytes);
}

// A change is in the file soon after it, from whatever thread it came;
// many changes at once are one write, and what is pending when the writer
// goes is written then.
TEST_F(SettingsPlace, WriterPutsEachChangeInTheFileWithinASecond)
{
    const QString path = root() + "/w.xml";
    auto store = KSettings::fromPath(path);
    auto inFile = [&path](const char *key, const QVariant &value) {
        KSettingsIO file(path);
        return file.read() && file.value(QLatin1String(key)) == value;
    };
    {
        viewer::SettingsWriter writer(store);
        QSignalSpy written(&writer, &viewer::SettingsWriter::written);
        store->setValue("ui.a", 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFile("ui.a", 1); }, 1000));
        EXPECT_EQ(written.count(), 1);

        written.clear();
        for (int i = 0; i < 200; ++i)
            store->setValue("ui.b", i);
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFile("ui.b", 199); }, 1000));
        EXPECT_LE(written.count(), 2);

        std::thread other([&store] { store->setValue("ui.c", QStringLiteral("from a worker")); });
        other.join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFile("ui.c", QStringLiteral("from a worker")); }, 1000));

        written.clear();
        store->setValue("ui.b", 199);
        QTest::qWait(3 * viewer::SettingsWriter::kDelayMs);
        EXPECT_EQ(written.count(), 0) << "no change, no write";

        store->setValue("ui.d", true);
    }
    EXPECT_TRUE(inFile("ui.d", true)) << "written as the writer goes";
    store->setValue("ui.e", true);
    EXPECT_FALSE(inFile("ui.e", true)) << "nothing watches the store any more";
    QTest::qWait(3 * viewer::SettingsWriter::kDelayMs);
    EXPECT_FALSE(inFile("ui.e", true));
    QStringList left = QDir(root()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// The environment of a child that binds its settings as the program does,
// in root/env, on the offscreen platform.
QProcessEnvironment childEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_CONFIG_HOME");
    env.insert("HOME", root + "/home");
    env.insert(kEnv, root + "/env");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
    return env;
}

// What a killed writer left in the settings file.
struct Left {
    bool exists = false;
    // Reads, and holds one generation's values together (or none of them).
    bool whole = false;
    // -1: no generation yet.
    int generation = -1;
    int recentFiles = 0;
    std::string why;
};

Left inspectChurned(const QString &file)
{
    Left left;
    left.exists = QFileInfo::exists(file);
    if (!left.exists)
        return left;
    KSettingsIO store(file);
    if (QFileInfo(file).size() == 0) {
        left.why = "an empty file";
        return left;
    }
    if (!store.read()) {
        left.why = "it does not read: " + store.errorString().toStdString();
        return left;
    }
    left.recentFiles = store.value(QStringLiteral("misc.recent_files")).toList().size();
    const QStringList parts = {QStringLiteral("test.generation"), QStringLiteral("test.token"),
                               QStringLiteral("test.list")};
    int present = 0;
    for (const QString &part : parts)
        present += store.contains(part) ? 1 : 0;
    if (present == 0) {
        left.whole = true;
        return left;
    }
    const int g = store.value(parts[0]).toInt();
    // settings_churn's values of generation g.
    left.whole = present == 3 && store.value(parts[1]).toString() == QStringLiteral("%1;").arg(g).repeated(4000) &&
                 store.value(parts[2]).toList().value(0).toMap().value(QStringLiteral("g")).toInt() == g;
    if (!left.whole)
        left.why = "values of generations apart";
    left.generation = g;
    return left;
}

// The largest generation the child reported written, -1 for none.
int lastReportedWrite(const QByteArray &output)
{
    int last = -1;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("written "))
            last = qMax(last, line.mid(8).toInt());
    return last;
}

// A child on the program's settings code is killed at random moments: while
// it starts and binds the file, while it changes the settings, and after
// its last change was written. The file is never empty or torn, holds the
// values from before the run or some of the run's own, at least those the
// child reported written, and keeps the first run's recent list; at most the
// temporary file of the killed write is left, and the next run removes it.
// VYR_CHURN_ROUNDS sets the number of rounds.
TEST(SettingsKill, KilledAtAnyMomentLeavesAWholeFileOfTheOldOrTheNewValues)
{
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString folder = root + "/env/" + kApp;
    const QString file = folder + "/DEVodero8Settings.xml";
    const QString child = QString::fromStdString(testsupport::binaryDir()) + "/settings_churn";
    const int rounds =
        qEnvironmentVariableIsSet("VYR_CHURN_ROUNDS") ? qEnvironmentVariableIntValue("VYR_CHURN_ROUNDS") : 50;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto uniform = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    constexpr int kCount = 150;
    const int delays[] = {0, 2, 20};
    int old = -1;
    bool hadFile = false;
    // The first run seeds the recent list with the sample packages there.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *sample : {"/watch-configurator.zvp", "/ring-configurator.zvp"})
        testsupport::writeFile((folder + sample).toStdString(), "PK");
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int first = round * 1000;
        QProcess process;
        process.setProcessEnvironment(childEnvironment(root));
        process.start(child, {QString::number(first), QString::number(kCount),
                              QString::number(delays[round % 3])});
        ASSERT_TRUE(process.waitForStarted(10000));
        QByteArray output;
        auto waitForLine = [&](const QByteArray &start) {
            const double until = vyr_get_time() + 20;
            while (!output.startsWith(start) && !output.contains("\n" + start) && vyr_get_time() < until) {
                process.waitForReadyRead(20);
                output += process.readAllStandardOutput();
            }
            return output.startsWith(start) || output.contains("\n" + start);
        };
        // Every fifth round (and the first, on no file) while it starts,
        // some after its last write, the rest while it changes the settings
        // (for about 150 ms after ready).
        if (round % 5 == 4 || round == 0) {
            QThread::msleep(uniform(0, 150));
        } else if (round % 5 == 2) {
            ASSERT_TRUE(waitForLine("idle ")) << output.toStdString();
            QThread::msleep(uniform(0, 50));
        } else {
            ASSERT_TRUE(waitForLine("ready")) << output.toStdString();
            QThread::msleep(uniform(0, 200));
        }
        ::kill(pid_t(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        output += process.readAllStandardOutput();
        const std::string said = output.toStdString() + process.readAllStandardError().toStdString();
        EXPECT_FALSE(output.contains("error ")) << said;
        EXPECT_FALSE(output.contains("failed")) << said;

        const Left left = inspectChurned(file);
        if (!left.exists) {
            EXPECT_FALSE(hadFile) << "the file went";
            EXPECT_FALSE(output.contains("ready")) << "bound, yet no file";
            continue;
        }
        hadFile = true;
        ASSERT_TRUE(left.whole) << left.why << ": " << testsupport::readFile(file.toStdString()).substr(0, 300);
        EXPECT_EQ(left.recentFiles, 2) << "the first run's recent list is kept";
        EXPECT_TRUE(left.generation == old || (left.generation >= first && left.generation < first + kCount))
            << left.generation << " after " << old;
        EXPECT_GE(left.generation, lastReportedWrite(output)) << "a reported write is in the file";
        if (output.contains("idle ")) {
            EXPECT_EQ(left.generation, first + kCount - 1);
        }
        EXPECT_LE(QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).size(), 1);
        EXPECT_TRUE(QDir(folder).entryList({"*.backup*"}, QDir::Files | QDir::Hidden).isEmpty())
            << "a start found the file unreadable";
        old = left.generation;
    }

    // A last run that ends normally: its value is kept, no temporary is left.
    QProcess last;
    last.setProcessEnvironment(childEnvironment(root));
    const int lastGeneration = rounds * 1000;
    last.start(child, {QString::number(lastGeneration), "1", "0", "quit"});
    ASSERT_TRUE(last.waitForFinished(30000));
    EXPECT_EQ(last.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(last.exitCode(), 0) << last.readAll().toStdString();
    const Left left = inspectChurned(file);
    EXPECT_TRUE(left.whole) << left.why;
    EXPECT_EQ(left.generation, lastGeneration);
    EXPECT_EQ(left.recentFiles, 2);
    const QStringList temporaries = QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(temporaries.isEmpty()) << temporaries.join(' ').toStdString();
}

// The program on the offscreen platform, its settings in root/env, driven
// by the script text.
void startViewer(QProcess &process, const QString &root, const std::string &script)
{
    QProcessEnvironment env = childEnvironment(root);
    const QString scriptPath = root + "/script.txt";
    QFile::remove(scriptPath + ".out");
    testsupport::writeFile(scriptPath.toStdString(), script);
    env.insert(viewer::TestDriver::kScriptVariable, scriptPath);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(testsupport::binaryDir()) + "/solvane-viewer", QStringList());
}

// The one token the stored text repeats, empty for none; "?" when the
// file does not read or the text is not one token repeated.
QString storedToken(const QString &file)
{
    if (!QFileInfo::exists(file))
        return {};
    KSettingsIO store(file);
    if (QFileInfo(file).size() == 0 || !store.read())
        return QStringLiteral("?");
    const QString text = store.value(QStringLiteral("test.value")).toString();
    const int end = text.indexOf(QLatin1Char(';'));
    if (end < 0)
        return text.isEmpty() ? QString() : QStringLiteral("?");
    const QString token = text.left(end + 1);
    return text == token.repeated(text.size() / token.size()) ? token : QStringLiteral("?");
}

// Killed at any moment, while it changes its settings or after, the
// program leaves a whole file that holds the values from before the run or
// some of the run's own; the next run removes any temporary file a kill
// left. VYR_KILL_RUNS sets the number of runs.
TEST(ViewerProgram, KilledAtAnyMomentLeavesTheOldOrTheNewSettings)
{
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString file = root + "/env/" + kApp + "/DEVodero8Settings.xml";
    const int runs = qEnvironmentVariableIsSet("VYR_KILL_RUNS") ? qEnvironmentVariableIntValue("VYR_KILL_RUNS") : 4;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr int kChanges = 40;
    QString old;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string script;
        QStringList tokens;
        for (int i = 0; i < kChanges; ++i) {
            const QString token = QStringLiteral("%1-%2;").arg(run).arg(i);
            tokens << token;
            // Some tens of kilobytes: a write takes long enough to be hit.
            script += "set test value " + token.toStdString() + " 4000\nsleep 15\n";
        }
        script += "sleep 60000\n";
        QProcess process;
        startViewer(process, root, script);
        ASSERT_TRUE(process.waitForStarted(10000));
        QThread::msleep(std::uniform_int_distribution<int>(100, 2500)(random));
        ::kill(pid_t(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        const QString found = storedToken(file);
        EXPECT_NE(found, QStringLiteral("?")) << testsupport::readFile(file.toStdString()).substr(0, 200);
        EXPECT_TRUE(found == old || tokens.contains(found)) << found.toStdString() << " after " << old.toStdString();
        if (QFileInfo::exists(file)) {
            EXPECT_GT(QFileInfo(file).size(), 0) << "never an empty file";
        }
        old = found;
    }
    QProcess last;
    startViewer(last, root, "close\n");
    ASSERT_TRUE(last.waitForFinished(60000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAll().toStdString();
    EXPECT_EQ(storedToken(file), old);
    const QStringList left = QDir(root + "/env/" + kApp).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    const QStringList backups = QDir(root + "/env/" + kApp).entryList({"*.backup*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(backups.isEmpty()) << "a start found the file unreadable: " << backups.join(' ').toStdString();
}

// What a logout or a terminal sends ends the program as closing its window
// does: the event loop ends, the settings are saved, the exit code is 0.
TEST(ViewerProgram, TerminationSignalsEndItThroughTheNormalExit)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        testsupport::TempDir dir;
        const QString root = QString::fromStdString(dir.path());
        const QString file = root + "/env/" + kApp + "/DEVodero8Settings.xml";
        QProcess process;
        startViewer(process, root, "set test value " + std::to_string(signalNumber) + "; 1\nsleep 60000\n");
        const std::string report = (root + "/script.txt.out").toStdString();
        const double until = vyr_get_time() + 60;
        while (testsupport::readFile(report).find("set test.value") == std::string::npos && vyr_get_time() < until)
            QThread::msleep(20);
        ASSERT_NE(testsupport::readFile(report).find("set test.value"), std::string::npos);
        ::kill(pid_t(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString output = QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("Caught signal %1. Cleaning up and closing down.").arg(signalNumber)))
            << output.toStdString();
        EXPECT_EQ(storedToken(file), QStringLiteral("%1;").arg(signalNumber));
    }
}

// A settings file that does not read is kept aside under a name the user
// is told in a box; the program goes on with the defaults and saves them in
// a new file.
TEST(ViewerProgram, KeepsAnUnreadableSettingsFileAsideAndSaysSo)
{
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    const QString file = root + "/env/" + kApp + "/DEVodero8Settings.xml";
    ASSERT_TRUE(QDir().mkpath(root + "/env/" + kApp));
    const std::string broken = "<settings><value key='misc.recent_files' type='list'>";
    testsupport::writeFile(file.toStdString(), broken);
    QProcess process;
    startViewer(process, root, "wait-box 30\nclose\n");
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string output = process.readAll().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output;
    const std::string report = testsupport::readFile((root + "/script.txt.out").toStdString());
    const QString box = "box warning Settings File | The settings file " + file +
                        " could not be read, so the default settings are used. The file was kept as " + file +
                        ".backup.";
    EXPECT_NE(report.find(box.toStdString()), std::string::npos) << report;
    EXPECT_NE(output.find("Settings: Failed to load configuration file: " + file.toStdString() + " (kept as "),
              std::string::npos)
        << output;
    EXPECT_EQ(testsupport::readFile((file + ".backup").toStdString()), broken);
    KSettingsIO saved(file);
    EXPECT_TRUE(saved.read()) << saved.errorString().toStdString();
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
        // One sample package beside the settings: the first start lists it.
        const QString folder = QFileInfo(run.expectedFile).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        testsupport::writeFile((folder + "/ring-configurator.zvp").toStdString(), "PK");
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
        auto store = KSettings::fromPath(run.expectedFile);
        ASSERT_TRUE(store->read()) << store->errorString().toStdString();
        EXPECT_EQ(store->value("misc.recent_files").toList().size(), 1);
        EXPECT_FALSE(QFileInfo::exists(root + "/" + kApp));
    }
}

} // namespace

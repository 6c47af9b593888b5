// Opening packages into the viewer scene: extraction into a temporary
// folder, the package settings, the recent-files list, and every failure
// saying why while the package on show stays.
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QThread>
#include <QtCore/QVariant>

#include "kscene/engine/krtenginesavestate.h"
#include "kscene/engine/vyrbase64.h"
#include "packagewriter.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/document/kengine.h"
#include "viewer/document/packageopen.h"
#include "viewer/package/bundleloader.h"
#include "viewer/package/packagesettings.h"
#include "viewer/package/zip.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"

namespace {

using viewertest::cube;
using viewertest::writePackage;

// Read from the settings on every call, so a test sees what the last open stored. An entry is a
// map with the path under filepath.
QVariantList recentFiles()
{
    return KSettings(QStringLiteral("misc")).value(QStringLiteral("recent_files")).toList();
}

// Gives a test its own settings file and scene, so the counts of recent files below cover this
// test's opens only. The same loader serves one open after another, which lets a test see what an
// open leaves behind for the next.
class Packages : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        m_scene = std::make_unique<viewer::Scene>();
    }

    QString path(const char *name) const { return QString::fromStdString(m_dir.file(name)); }

    // One complete open. The password is set each time, empty by default, so one given for an
    // earlier package does not carry over.
    viewer::PackageOpenResult open(const QString &package, const QString &password = QString())
    {
        m_loader.clear();
        m_loader.setFilePath(package);
        m_loader.setPassword(password);
        return viewer::loadPackage(m_loader, *m_scene);
    }

    // Members go in reverse order: the loader first, then the scene, and last the folder with the
    // settings and packages.
    testsupport::TempDir m_dir;
    std::unique_ptr<viewer::Scene> m_scene;
    viewer::BundleLoader m_loader;
};

} // namespace

TEST_F(Packages, OpensAPackageAndKeepsOnlyItsOtherFiles)
{
    const QString package = path("product.zvp");
    // Both values differ from the defaults (logo on, watermark off), so the checks after the open
    // show that the file was really read.
    writePackage(package, {{viewer::kPackageSettingsFileName, R"({"use_logo":false,"use_watermark":true})"},
                           {"cube.qsn", cube()},
                           {"textures/note.txt", "kept"}});
    const viewer::PackageOpenResult result = open(package);
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    EXPECT_EQ(m_scene->loadStatus(), viewer::Scene::kLoaded);
    EXPECT_FALSE(m_scene->packageSettings()->useLogo);
    EXPECT_TRUE(m_scene->packageSettings()->useWatermark);

    const QDir shown(m_loader.shownFolder());
    // QDir takes an empty path for the working folder, so without this check the tests for absent
    // files could pass on the wrong folder.
    ASSERT_FALSE(m_loader.shownFolder().isEmpty());
    EXPECT_FALSE(shown.exists("cube.qsn")) << "the engine has read it";
    EXPECT_FALSE(shown.exists(viewer::kPackageSettingsFileName));
    EXPECT_TRUE(shown.exists("textures/note.txt"));

    const QVariantList recent = recentFiles();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.first().toMap().value("filepath").toString(), package);

    // The next package replaces the first; its settings start from the
    // defaults, and the first package's folder goes only now, beside the
    // open; at the latest when the loader ends.
    const QString second = path("second.zvp");
    writePackage(second, {{"scene.qsn", cube()}});
    ASSERT_TRUE(open(second).ok);
    EXPECT_TRUE(m_scene->packageSettings()->useLogo);
    EXPECT_FALSE(m_scene->packageSettings()->useWatermark);
    // The old folder is removed beside the open and not inside it, so the test polls for up to 30
    // seconds instead of looking once.
    const QDeadlineTimer limit(30000);
    while (shown.exists() && !limit.hasExpired())
        QThread::msleep(5);
    EXPECT_FALSE(shown.exists());
    EXPECT_TRUE(QDir(m_loader.shownFolder()).exists());
    // A loader on the heap can be ended inside the test. No polling follows its reset, so both
    // folders have to be gone by the time the destructor returns.
    auto loader = std::make_unique<viewer::BundleLoader>();
    QStringList folders;
    for (const QString &next : {package, second}) {
        loader->setFilePath(next);
        ASSERT_TRUE(viewer::loadPackage(*loader, *m_scene).ok);
        folders << loader->shownFolder();
    }
    loader.reset();
    for (const QString &folder : folders)
        EXPECT_FALSE(QFileInfo::exists(folder)) << "gone with the loader";
    EXPECT_EQ(recentFiles().first().toMap().value("filepath").toString(), second);
    // Both packages were opened twice, yet there are two entries: a repeated path moves to the
    // front and is not added again.
    EXPECT_EQ(recentFiles().size(), 2);
}

TEST_F(Packages, FailedOpensSayWhyAndKeepThePackageOnShow)
{
    const QString good = path("good.zvp");
    writePackage(good, {{"cube.qsn", cube()}, {"note.txt", "x"}});
    ASSERT_TRUE(open(good).ok);
    const QString shown = m_loader.shownFolder();

    writePackage(path("noscene.zvp"), {{"lamp.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}, {"note.txt", "x"}});
    // The archive holds a good scene too, so the refusal comes from the other entry's name alone.
    writePackage(path("traversal.zvp"), {{"cube.qsn", cube()}, {"../escaped.txt", "out"}});
    // A proper archive whose only scene does not parse, which brings the failure after the
    // unpacking.
    writePackage(path("badscene.zvp"), {{"cube.qsn", "not a scene at all"}});
    testsupport::writeFile(m_dir.file("notzip.zvp"), "PK? no");
    const std::string whole = testsupport::readFile(m_dir.file("good.zvp"));
    // A zip keeps its directory at the end, so the first half of one has lost it and gets the same
    // message as a file that never was a zip.
    testsupport::writeFile(m_dir.file("truncated.zvp"), whole.substr(0, whole.size() / 2));
    struct Case {
        const char *name;
        const char *title;
        const char *fragment;
    };
    const Case cases[] = {
        {"missing.zvp", "Missing Package File", "is missing and cannot be opened"},
        {"noscene.zvp", "Invalid Package File", "holds no scene (.qsn) file and cannot be opened"},
        {"notzip.zvp", "Invalid Package File", "is not a Solvane Package"},
        {"truncated.zvp", "Invalid Package File", "is not a Solvane Package"},
        {"traversal.zvp", "Invalid Package File", "../escaped.txt"},
        {"badscene.zvp", "Invalid Package File", "not valid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scene and one loader, so each also shows that the failure before it
        // left both usable.
        const viewer::PackageOpenResult result = open(path(c.name));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.title.toStdString(), c.title);
        EXPECT_TRUE(result.text.contains(QLatin1String(c.fragment))) << result.text.toStdString();
        EXPECT_EQ(m_scene->loadStatus(), viewer::Scene::kLoaded) << "the old document stays";
        // It rested while the package opened and renders on.
        vyrRT_api *api = m_scene->renderApi();
        ASSERT_NE(api, nullptr);
        EXPECT_TRUE(api->sync());
        // Starts at true, so a call that leaves the variable untouched fails the check below.
        bool paused = true;
        api->pause_state_get(&paused, nullptr);
        EXPECT_FALSE(paused);
        EXPECT_TRUE(QDir(shown).exists("note.txt"));
        EXPECT_TRUE(m_loader.filePath().isEmpty()) << "the loader is idle again";
    }
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    // Only good.zvp is listed; a failed open adds no entry.
    EXPECT_EQ(recentFiles().size(), 1);
}

// A file name is outside text too: a line end in it is shown, not obeyed.
TEST_F(Packages, APackagesFileNameCannotForgeLinesOfTheMessage)
{
    // The second case needs a file that exists under such a name, the first one that does not, so
    // two different messages are checked.
    testsupport::writeFile(m_dir.file("notes\nForged line.zvp"), "not a zip");
    const struct {
        const char *name;
        const char *fragment;
    } cases[] = {
        {"missing\nForged line.zvp", "is missing and cannot be opened"},
        {"notes\nForged line.zvp", "is not a Solvane Package"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const viewer::PackageOpenResult result = open(path(c.name));
        ASSERT_FALSE(result.ok);
        EXPECT_TRUE(result.text.contains(QLatin1String(c.fragment))) << result.text.toStdString();
        EXPECT_FALSE(result.text.contains(QLatin1Char('\n'))) << result.text.toStdString();
        EXPECT_TRUE(result.text.contains(QStringLiteral("\\u000aForged line.zvp"))) << result.text.toStdString();
    }
}

TEST_F(Packages, EncryptedPackagesNeedTheirPassword)
{
    const QString package = path("locked.zvp");
    writePackage(package, {{"cube.qsn", cube()}}, "secret");
    // The path is enough for isEncrypted and checkPassword; nothing has to be loaded first.
    m_loader.setFilePath(package);
    EXPECT_TRUE(m_loader.isEncrypted());
    EXPECT_FALSE(m_loader.checkPassword("wrong"));
    EXPECT_TRUE(m_loader.checkPassword("secret"));
    // A refused password does not spoil the loader: the same one opens the package right after.
    EXPECT_FALSE(open(package, "wrong").ok);
    EXPECT_TRUE(open(package, "secret").ok);
}

TEST_F(Packages, PlainEntriesOfAnEncryptedPackageOpenWithoutThePassword)
{
    const QString package = path("mixed.zvp");
    // The third field encrypts a single entry. One such entry is enough for isEncrypted to say
    // yes, while note.txt has to come out unchanged although a password is set.
    writePackage(package, {{"cube.qsn", cube(), "secret"}, {"note.txt", "plain"}});
    m_loader.setFilePath(package);
    EXPECT_TRUE(m_loader.isEncrypted());
    const viewer::PackageOpenResult opened = open(package, "secret");
    ASSERT_TRUE(opened.ok) << opened.text.toStdString();
    QFile note(QDir(m_loader.shownFolder()).filePath("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), QByteArray("plain"));
}

TEST_F(Packages, RefusedEntryNamesCannotForgeLinesOfTheMessage)
{
    // With the 30 names below this makes 31 refused ones. The message lists twenty, this one and
    // ../0.txt to ../18.txt, and sums up the other 11, ../19.txt to ../29.txt, in its last line.
    std::vector<viewertest::Entry> entries = {{"cube.qsn", cube()}, {"../a\nForged line\u2028\x7f", "x"}};
    for (int i = 0; i < 30; ++i)
        entries.push_back({QStringLiteral("../%1.txt").arg(i), "x"});
    writePackage(path("forged.zvp"), entries);
    const viewer::PackageOpenResult result = open(path("forged.zvp"));
    ASSERT_FALSE(result.ok);
    const QStringList lines = result.text.split(QLatin1Char('\n'));
    EXPECT_FALSE(lines.contains(QStringLiteral("Forged line"))) << result.text.toStdString();
    // The line separator U+2028 and the control character 0x7f have to be escaped as well as the
    // plain line end.
    EXPECT_TRUE(result.text.contains(QStringLiteral("../a\\u000aForged line\\u2028\\u007f")))
        << result.text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("../18.txt")));
    EXPECT_FALSE(lines.contains(QStringLiteral("../19.txt"))) << "twenty names at most";
    EXPECT_EQ(lines.last(), QStringLiteral("and 11 more"));
}

// A configuration that does not read (damaged, or a newer program's) is left
// out as a damaged studio is: the package opens, one line says so, and the
// saved scene keeps the chunk's bytes.
TEST_F(Packages, ADamagedConfiguratorChunkKeepsTheScene)
{
    const std::string damaged("{\x01\x73\x12product_group_li\xff\xff", 22);
    // A header with the chunk's number, the size before encoding (22) and the quoted base64 text,
    // then a block whose id, 900, is the one the warning names.
    const QByteArray chunk = QByteArray("chunk 3000 ") + QByteArray::number(int(damaged.size())) + " \"" +
                             QByteArray::fromStdString(vyr_base64_encode(damaged)) + "\" {\n  id 900\n}\n";
    writePackage(path("configured.zvp"), {{"cube.qsn", cube() + chunk}});
    // Set up before the open, whose messages it is to collect.
    testsupport::MessageCapture messages;
    const viewer::PackageOpenResult result = open(path("configured.zvp"));
    ASSERT_TRUE(result.ok) << result.text.toStdString();
    EXPECT_EQ(m_scene->loadStatus(), viewer::Scene::kLoaded);
    std::vector<std::string> told;
    // A load may print other messages; those that speak of a chunk are picked out, and exactly one
    // is allowed.
    for (const std::string &text : messages.texts())
        if (text.find("chunk") != std::string::npos)
            told.push_back(text);
    ASSERT_EQ(told.size(), 1u) << messages.all();
    EXPECT_EQ(told[0], "Failed loading the configurator chunk 900: the scene opens without its configuration\n");

    const std::string saved = m_dir.file("saved.qsn");
    // The save runs beside the test, so the file may be read only after wait has returned and the
    // state reports success.
    const auto state = m_scene->engine()->saveSceneAsync(saved, 0);
    ASSERT_TRUE(state->wait(20000));
    ASSERT_TRUE(state->succeeded());
    // The same header with the same size and text must come back, so the chunk went through the
    // load and the save without being rewritten.
    EXPECT_NE(testsupport::readFile(saved).find("chunk 3000 22 \"" + vyr_base64_encode(damaged) + "\""),
              std::string::npos)
        << testsupport::readFile(saved);
}

// A package that would unpack to more than its limit is refused before
// anything is written, and the message says which limit and by how much.
TEST_F(Packages, APackageTooLargeToUnpackIsRefusedSayingWhy)
{
    const QString bomb = path("bomb.zvp"), big = path("big.zvp");
    // Each refusal has its own cause. big (8 MiB) is over the pretended 4 MiB of room and later
    // over a 2 MiB setting; bomb (64 MiB) is over what a package of its size may expand to, since
    // zeros compress to almost nothing.
    writePackage(bomb, {{"cube.qsn", cube()}, {"zeros.bin", QByteArray(64 * 1024 * 1024, '\0')}});
    writePackage(big, {{"cube.qsn", cube()}, {"zeros.bin", QByteArray(8 * 1024 * 1024, '\0')}});
    const QLocale locale;
    // The opens' folders go to a temporary folder of the test's own.
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    // The old value and whether there was one are kept apart, so the end of the test can tell an
    // empty TMPDIR from an unset one.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const QString temp = path("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    // Pretends the disk has the margin plus 4 MiB free, which leaves 4 MiB for the 8 MiB of big.
    // The hook is taken out straight after its one open, or it would decide the next ones too.
    Zip::setFreeSpaceHook([](const QString &) { return Zip::kFreeSpaceMargin + 4 * 1024 * 1024; });
    const viewer::PackageOpenResult full = open(big);
    Zip::setFreeSpaceHook({});
    const viewer::PackageOpenResult ratio = open(bomb);
    // The setting counts in MiB: a 2 here has to appear as 2 MiB in the message.
    KSettings(QLatin1String(Zip::kLimitGroup)).setValue(QLatin1String(Zip::kLimitKey), 2, QString());
    const viewer::PackageOpenResult setting = open(big);
    KSettings(QLatin1String(Zip::kLimitGroup)).remove(QLatin1String(Zip::kLimitKey));
    const struct {
        const char *what;
        const viewer::PackageOpenResult &result;
        QString fragment;
    } cases[] = {
        {"free space", full,
         QStringLiteral("but the temporary folder %1 has room for %2 only (%3 are kept free)")
             .arg(temp, locale.formattedDataSize(4 * 1024 * 1024),
                  locale.formattedDataSize(Zip::kFreeSpaceMargin))},
        {"ratio", ratio,
         QStringLiteral("more than a package of its size may (%1 at most)")
             .arg(locale.formattedDataSize(Zip::kExpansionFloor))},
        {"setting", setting,
         QStringLiteral("more than the extraction limit of %1").arg(locale.formattedDataSize(2 * 1024 * 1024))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.result.ok);
        EXPECT_TRUE(c.result.text.contains(c.fragment)) << c.result.text.toStdString();
        EXPECT_TRUE(c.result.text.contains(QStringLiteral("would unpack to"))) << c.result.text.toStdString();
    }
    // Checked before the last open, which uses the folder again.
    EXPECT_TRUE(QDir(temp).isEmpty()) << "nothing is left of the refused opens";
    // With the hook and the setting gone the same package opens, so it is within the ratio limit
    // and no earlier refusal has stuck.
    EXPECT_TRUE(open(big).ok) << "within its limits it opens";
    m_loader.clear();
    if (hadTemp)
        qputenv("TMPDIR", oldTemp);
    else
        qunsetenv("TMPDIR");
}

// The progress moves by entries, so that a package of many small ones moves
// too: each entry's start reports its share of the count.
TEST_F(Packages, ExtractionProgressCountsEntries)
{
    // Ten entries in all, so entry i, counted from 0, starts at 10 * i percent.
    std::vector<viewertest::Entry> entries = {{"cube.qsn", cube()}};
    for (int i = 1; i < 10; ++i)
        entries.push_back({QStringLiteral("e%1.txt").arg(i), "x"});
    writePackage(path("ten.zvp"), entries);
    m_loader.setFilePath(path("ten.zvp"));
    QList<int> percents;
    QStringList names;
    // An entry may be reported more than once. The first report under a new name is kept, the one
    // made at its start, so the list ends at 90 and not at 100.
    QObject::connect(&m_loader, &viewer::BundleLoader::unzipProgress, [&](const QString &name, int percent) {
        if (names.isEmpty() || names.last() != name) {
            names << name;
            percents << percent;
        }
    });
    ASSERT_EQ(m_loader.extract().status, viewer::BundleLoader::Ok);
    EXPECT_EQ(names.size(), 10);
    EXPECT_EQ(percents, (QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST_F(Packages, RecentFilesHoldTenDistinctPackagesNewestFirst)
{
    // Twelve adds overrun a list of ten: 11 down to 2 remain, 1 and 0 drop off. Adding 5 again
    // takes it from the middle to the front, which gives 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
    for (int i = 0; i < 12; ++i)
        viewer::addRecentFile(QStringLiteral("/p/%1.zvp").arg(i), QByteArray());
    viewer::addRecentFile(QStringLiteral("/p/5.zvp"), QByteArray("png"));
    const QVariantList recent = recentFiles();
    ASSERT_EQ(recent.size(), viewer::kMaxRecentFiles);
    EXPECT_EQ(recent.at(0).toMap().value("filepath").toString(), QStringLiteral("/p/5.zvp"));
    // The picture's bytes are stored as base64 text.
    EXPECT_EQ(recent.at(0).toMap().value("pixmap").toByteArray(), QByteArray("png").toBase64());
    EXPECT_EQ(recent.at(1).toMap().value("filepath").toString(), QStringLiteral("/p/11.zvp"));
    int fives = 0;
    for (const QVariant &entry : recent)
        fives += entry.toMap().value("filepath").toString() == QLatin1String("/p/5.zvp");
    EXPECT_EQ(fives, 1);
}

// The list is read wherever the program starts next: a package named
// relative to the working folder, or through a link, is kept by its one
// absolute path.
TEST_F(Packages, RecentFilesKeepTheAbsoluteCanonicalPath)
{
    const QString package = path("pkg.zvp");
    testsupport::writeFile(package.toStdString(), "x");
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    ASSERT_TRUE(QFile::link(package, path("sub/link.zvp")));
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("sub")));
    // The three names are relative to sub. The first two reach the same pkg.zvp, one directly and
    // one through the link, and share an entry; the third names no file and, added last, comes
    // first.
    viewer::addRecentFile(QStringLiteral("../pkg.zvp"), QByteArray());
    viewer::addRecentFile(QStringLiteral("link.zvp"), QByteArray());
    viewer::addRecentFile(QStringLiteral("./../gone.zvp"), QByteArray());
    ASSERT_TRUE(QDir::setCurrent(working));
    const QVariantList recent = recentFiles();
    ASSERT_EQ(recent.size(), 2);
    // The temporary folder may itself lie behind a link, so the expected path starts from the
    // canonical form of sub; cleanPath then folds sub/.. away.
    EXPECT_EQ(recent.at(0).toMap().value("filepath").toString(),
              QDir::cleanPath(QFileInfo(path("sub")).canonicalFilePath() + QStringLiteral("/../gone.zvp")))
        << "a file that is not there keeps its absolute path";
    EXPECT_EQ(recent.at(1).toMap().value("filepath").toString(), QFileInfo(package).canonicalFilePath());
}

// The scene format's own example, zipped into a package, is a scene the
// viewer opens.
TEST_F(Packages, TheSceneFormatsExampleOpens)
{
    const std::string doc = testsupport::readFile(testsupport::fixturePath("../../docs/scene-format.md"));
    const size_t heading = doc.find("## Example");
    ASSERT_NE(heading, std::string::npos);
    // Takes the text between the first code fence after the heading and the next fence. The 4
    // skips three backticks and a line end: with begin at 100 and end at 150 the scene is the 46
    // characters from 104 on.
    const size_t begin = doc.find("```\n", heading);
    ASSERT_NE(begin, std::string::npos);
    const size_t end = doc.find("```", begin + 4);
    ASSERT_NE(end, std::string::npos);
    const QString package = path("example.zvp");
    writePackage(package, {{QStringLiteral("example.qsn"), QByteArray::fromStdString(doc.substr(begin + 4, end - begin - 4))}});
    const viewer::PackageOpenResult result = open(package);
    EXPECT_TRUE(result.ok) << result.text.toStdString();
}

// Reading is all or nothing: a refused text leaves the logo on and the watermark off even where
// its use_logo part was valid. An accepted text may order its keys freely and carry others, but
// needs both keys with true or false as values, and no text after the object.
TEST(PackageSettingsFile, OnlyAWholeFileChangesTheSettings)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("s.settings");
    struct Case {
        const char *text;
        bool ok, logo, watermark;
    };
    const Case cases[] = {
        {R"({"use_logo":false,"use_watermark":true})", true, false, true},
        {R"({"use_watermark":true,"use_logo":false,"other":3})", true, false, true},
        {R"({"use_logo":false})", false, true, false},
        {R"({"use_logo":false,"use_watermark":1})", false, true, false},
        {R"([true,false])", false, true, false},
        {R"({"use_logo":false,"use_watermark":true} trailing)", false, true, false},
        {"", false, true, false},
        {"\xff\xfe{", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::writeFile(file, c.text);
        // Made anew for each case, so a value read by the case before cannot pass for this one's.
        viewer::PackageSettings settings;
        EXPECT_EQ(viewer::readPackageSettings(settings, QString::fromStdString(file)), c.ok);
        EXPECT_EQ(settings.useLogo, c.logo);
        EXPECT_EQ(settings.useWatermark, c.watermark);
    }
    viewer::PackageSettings settings;
    EXPECT_FALSE(viewer::readPackageSettings(settings, QString::fromStdString(dir.file("none"))));
    settings.useWatermark = true;
    // The logo still being on also shows that the failed read above changed nothing.
    EXPECT_EQ(viewer::writePackageSettings(settings), R"({"use_logo":true,"use_watermark":true})");
}

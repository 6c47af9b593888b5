// The settings store's file: types round trip, malformed files are refused
// whole, and files are written private and atomically.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QColor>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testsupport.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/core/vyrtempfile.h"

namespace {

// Gives the permission bits alone, without the file type. A failed stat gives -1, which equals no
// mode, so a missing file fails the comparison.
int modeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(KSettingsIO, ValuesKeepTheirTypesThroughTheFile)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("s.xml"));
    KSettingsIO out(path);
    // Several values are easy to lose in XML: 1 shifted by 40 does not fit an int, 0.1 has no
    // exact binary form, blanks at the ends may be trimmed, a bare carriage return is normalized
    // by parsers, and the character 1 is not allowed in XML 1.0. The bytes include a zero, and the
    // colour has an alpha of its own.
    const QVariantMap values{
        {"a.int", -7},
        {"a.uint", 7u},
        {"a.long", qlonglong(1) << 40},
        {"a.double", 0.1},
        {"a.bool", false},
        {"a.text", QStringLiteral("  blanks, <tags> & \"quotes\" ")},
        {"a.control", QStringLiteral("cr\r\x01")},
        {"a.bytes", QByteArray("\0\xff", 2)},
        {"a.strings", QStringList{"x", "y"}},
        {"a.size", QSize(3, 4)},
        {"a.point", QPoint(-1, 2)},
        {"a.rect", QRect(1, 2, 3, 4)},
        {"a.color", QColor(10, 20, 30, 40)},
        {"a.nested", QVariantList{QVariantMap{{"k", QVariantList{1, "two"}}}, QVariantList()}},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        out.setValue(it.key(), it.value());
    ASSERT_TRUE(out.write()) << out.errorString().toStdString();
    // A newly created file is readable and writable by its owner only.
    EXPECT_EQ(modeOf(path.toStdString()), 0600);

    KSettingsIO in(path);
    ASSERT_TRUE(in.read()) << in.errorString().toStdString();
    for (auto it = values.begin(); it != values.end(); ++it) {
        EXPECT_EQ(in.value(it.key()), it.value()) << it.key().toStdString();
        // QVariant can convert between number types when comparing, so an int 7 may equal a uint
        // 7. The type is therefore checked on its own.
        EXPECT_EQ(in.value(it.key()).userType(), it.value().userType()) << it.key().toStdString();
    }
    // With every key found above, an equal count means that no extra key appeared.
    EXPECT_EQ(in.keys().size(), values.size());

    // An existing file keeps its permissions.
    ::chmod(path.toLocal8Bit().constData(), 0640);
    // The mode 0600 is for new files; rewriting must carry over the 0640 set here.
    ASSERT_TRUE(in.write());
    EXPECT_EQ(modeOf(path.toStdString()), 0640);
}

TEST(KSettingsIO, MalformedFilesAreRefusedWhole)
{
    // The texts break the format in different ways: XML that is not well formed, a wrong or second
    // root, a missing key, an unknown type, content that does not fit its type, and stray text or
    // elements.
    const char *const files[] = {
        "<settings><value key='x' type='int'>1</value>",
        "<other/>",
        "<settings><value type='int'>1</value></settings>",
        "<settings><value key='x' type='int'>one</value></settings>",
        "<settings><value key='x' type='bool'>yes</value></settings>",
        "<settings><value key='x' type='what'>1</value></settings>",
        "<settings><value key='x' type='bytes'>*not base64*</value></settings>",
        "<settings><value key='x' type='size'>1</value></settings>",
        "<settings><value key='x' type='list'><other/></value></settings>",
        "<settings><value key='x' type='stringlist'><value type='int'>1</value></value></settings>",
        "<settings><value key='x' type='int'>1<value/></value></settings>",
        "<settings>text</settings>",
        "<settings/><settings/>",
        "\xff\xfe<",
    };
    testsupport::TempDir dir;
    const std::string path = dir.file("bad.xml");
    for (const char *text : files) {
        testsupport::writeFile(path, text);
        KSettingsIO store(QString::fromStdString(path));
        // Set before the read, so its survival shows that a refused file neither clears the store
        // nor replaces what it held.
        store.setValue("kept.value", 5);
        EXPECT_FALSE(store.read()) << text;
        EXPECT_FALSE(store.errorString().isEmpty()) << text;
        EXPECT_EQ(store.value("kept.value").toInt(), 5) << text;
    }
    // Well-formed XML with 101 lists inside each other, all of a known type. Only the depth can be
    // the reason for refusal, since shallow nesting passes the round trip above.
    std::string deep = "<settings><value key='x' type='list'>";
    for (int i = 0; i < 100; ++i)
        deep += "<value type='list'>";
    for (int i = 0; i < 100; ++i)
        deep += "</value>";
    deep += "</value></settings>";
    testsupport::writeFile(path, deep);
    EXPECT_FALSE(KSettingsIO(QString::fromStdString(path)).read());

    // An empty file reads as success, while a missing file is a failure.
    testsupport::writeFile(path, "");
    EXPECT_TRUE(KSettingsIO(QString::fromStdString(path)).read());
    EXPECT_FALSE(KSettingsIO(QString::fromStdString(dir.file("missing.xml"))).read());
    EXPECT_FALSE(KSettingsIO(QString::fromStdString(dir.file("no/folder/x.xml"))).write());
    EXPECT_EQ(KSettings::fromPath(QString()), nullptr);
}

TEST(KSettingsIO, ChangesCallTheHandlerOnlyWhenAValueChanges)
{
    // This store is never read or written, so the named file is not created.
    KSettingsIO store(QStringLiteral("unused.xml"));
    int calls = 0;
    store.setChangeHandler([&calls] { ++calls; });
    struct Step {
        const char *name;
        std::function<void()> run;
        // The running total after the step, not the calls of that step alone. The steps build on
        // each other and must keep their order.
        int calls;
    } const steps[] = {
        {"new key", [&] { store.setValue("a.x", 1); }, 1},
        {"same value", [&] { store.setValue("a.x", 1); }, 1},
        {"same number as text is a new type", [&] { store.setValue("a.x", QStringLiteral("1")); }, 2},
        {"new value", [&] { store.setValue("a.x", 2); }, 3},
        {"same list", [&] { store.setValue("a.l", QVariantList{1, "b"}); store.setValue("a.l", QVariantList{1, "b"}); }, 4},
        {"remove", [&] { store.remove("a.x"); }, 5},
        {"remove a missing key", [&] { store.remove("a.x"); }, 5},
        {"clear", [&] { store.clear(); }, 6},
        {"clear an empty store", [&] { store.clear(); }, 6},
    };
    // The list step sets the same list twice but raises the total by one, from 3 to 4. When clear
    // runs, that list is still stored, so clear counts once and the second clear finds nothing.
    for (const Step &step : steps) {
        step.run();
        EXPECT_EQ(calls, step.calls) << step.name;
    }
    // A read takes the file's values; nothing changed that a write would have to keep.
    testsupport::TempDir dir;
    KSettingsIO file(QString::fromStdString(dir.file("s.xml")));
    file.setValue("a.x", 1);
    ASSERT_TRUE(file.write());
    // Installed only after the value is set and written, so that the read alone could raise the
    // count.
    file.setChangeHandler([&calls] { ++calls; });
    ASSERT_TRUE(file.read());
    store.setChangeHandler(nullptr);
    store.setValue("a.y", 1);
    // Still 6, which covers both the silent read and the change made after the store's handler was
    // taken away.
    EXPECT_EQ(calls, 6);
}

TEST(KSettingsIO, KeepAsideMovesTheFileToAFreeBackupName)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("s.xml");
    KSettingsIO store(QString::fromStdString(path));
    EXPECT_TRUE(store.keepAside().isEmpty()) << "no file, no backup";
    const char *const contents[] = {"first", "second", "third"};
    // The plain backup name is tried first, then numbers from 1 up.
    const QString expected[] = {QString::fromStdString(path + ".backup"), QString::fromStdString(path + ".backup.1"),
                                QString::fromStdString(path + ".backup.2")};
    // Each round has to write the file anew because keepAside moved it away.
    for (int i = 0; i < 3; ++i) {
        testsupport::writeFile(path, contents[i]);
        EXPECT_EQ(store.keepAside(), expected[i]);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
    // Checked after all three rounds, so a later backup that replaced an earlier one would show.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(testsupport::readFile(expected[i].toStdString()), contents[i]) << "an earlier backup stays";
}

// A writer killed before its commit leaves its temporary file; the next
// one to come removes it, but never one of a writer that still runs.
TEST(KSettingsIO, TemporariesOfDeadWritersAreRemoved)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("s.xml");
    // The child ends at once to provide a process id that no longer runs. It leaves through _exit,
    // which runs no destructors, so the temporary folder stays for the parent.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // The wait that follows is needed: until it is reaped, an ended child is a zombie and its
    // process id still exists.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // A temporary is named after its target, then the writer's process id, then a number.
    const std::string dead = path + ".~" + std::to_string(child) + ".0.tmp";
    // The parent process stands for another writer that still runs.
    const std::string alive = path + ".~" + std::to_string(::getppid()) + ".3.tmp";
    const std::string own = path + ".~" + std::to_string(::getpid()) + ".9.tmp";
    // Its writer is dead, but it belongs to t.xml, and a cleanup for s.xml must leave it alone.
    const std::string other = dir.file("t.xml") + ".~" + std::to_string(child) + ".0.tmp";
    // Without a numeric process id the name does not fit the pattern, so the file stays.
    const std::string unlike = path + ".~x.0.tmp";
    for (const std::string &f : {dead, alive, own, other, unlike})
        testsupport::writeFile(f, "<settings");
    EXPECT_EQ(vyrTemp_file::remove_stale(path), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dead)));
    for (const std::string &f : {alive, own, other, unlike})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(f))) << f;
    // A folder that does not exist gives a count of zero.
    EXPECT_EQ(vyrTemp_file::remove_stale(dir.file("none/s.xml")), 0);
}

// A write that fails part way (here at the file size limit) leaves the old
// file as it was and no temporary beside it.
TEST(KSettingsIO, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("s.xml");
    KSettingsIO store(QString::fromStdString(path));
    store.setValue(QStringLiteral("ui.a"), 1);
    ASSERT_TRUE(store.write());
    const std::string before = testsupport::readFile(path);
    // 200000 characters are far beyond the 4096 bytes allowed below, so the write cannot complete.
    store.setValue(QStringLiteral("ui.big"), QString(200000, QLatin1Char('x')));
    const pid_t child = ::fork();
    // The limit is set in a child because an unprivileged process cannot raise a lowered hard
    // limit again, and later tests still have to write. Exceeding it sends SIGXFSZ, which ends the
    // process by default; with the signal ignored, the write returns an error that the store can
    // report.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(store.write() ? 1 : store.errorString().isEmpty() ? 2 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: it failed without a reason";
    EXPECT_EQ(testsupport::readFile(path), before);
    // Hidden files are listed too, so a temporary with a leading dot would also be found.
    const QStringList left = QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("s.xml")});
}

TEST(KSettings, BackendLoadAndSave)
{
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("bound.xml"));
    auto store = KSettings::fromPath(path);
    KSettings::setBackend(store);
    // No file has been saved yet, so there is nothing to load.
    EXPECT_FALSE(KSettings::load());
    KSettings(QStringLiteral("ui")).setValue(QStringLiteral("flag"), true, QString());
    // The group and the key are joined with a dot. The value shows up in the store held here, so
    // the backend is shared and not copied.
    EXPECT_EQ(store->value(QStringLiteral("ui.flag")), QVariant(true));
    // Setting a value changes memory only; the file appears with save.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(KSettings::save());
    // A second store on the same path starts empty, so the flag seen after load can only come from
    // the file.
    KSettings::setBackend(KSettings::fromPath(path));
    EXPECT_FALSE(KSettings(QStringLiteral("ui")).contains(QStringLiteral("flag")));
    ASSERT_TRUE(KSettings::load());
    EXPECT_TRUE(KSettings(QStringLiteral("ui")).value(QStringLiteral("flag"), false).toBool());
    EXPECT_EQ(KSettings::filePath(), path);
    // The backend is static and outlives this test, so its path into the temporary folder must not
    // stay bound.
    KSettings::setFilePath(QString());
    EXPECT_NE(KSettings::filePath(), path);
}

} // namespace

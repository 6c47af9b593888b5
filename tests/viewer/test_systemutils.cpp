// System facts, registry-style look-ups, editor candidates and packing.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QSettings>

#include "qtmessages.h"
#include "support/testsupport.h"
#include "viewer/app/systemutils.h"

namespace {

using namespace viewer;

// Checks the viewer's helpers around the operating system: platform facts, editor commands,
// registry-like look-ups in ini files, the plugin list, packed text and settings errors. Several
// tests first redirect outside state, such as environment variables, the QSettings path or the
// registry folder, into values they control. The editor and registry tests put theirs back at the
// end. Malformed input is expected to give an empty result or a logged message.
TEST(SystemUtils, PlatformNamesAndSystemFacts)
{
    // Matching ignores case and accepts extra words, so "Linux Mint" gives 2. Unknown names and
    // the empty string share code 3.
    struct {
        const char *text;
        int code;
    } const names[] = {{"Windows 10", 0}, {"WINDOWS", 0}, {"macOS", 1}, {"Mac", 1},
                       {"linux", 2},      {"Linux Mint", 2}, {"beos", 3}, {"", 3}};
    for (const auto &n : names)
        EXPECT_EQ(platformFromName(QString::fromUtf8(n.text)), n.code) << n.text;
    // This and the next two checks hold on 64-bit Linux alone, so the test is tied to that
    // platform.
    EXPECT_EQ(currentPlatform(), PlatformLinux);
    EXPECT_EQ(platformTag(), QStringLiteral("Linux64"));
    EXPECT_EQ(pointerBits(), 64);
    EXPECT_FALSE(userName().isEmpty());
    EXPECT_EQ(userName(), userName());
    EXPECT_TRUE(osVersionName().endsWith(QStringLiteral(" 64 bit"))) << osVersionName().toStdString();
    int major = 0, minor = 0;
    EXPECT_TRUE(kernelVersion(major, minor));
    EXPECT_GT(major, 0);

    QString version;
    // NAME wins although PRETTY_NAME comes first in the text, and the quotes around the values are
    // removed.
    EXPECT_EQ(osNameFromRelease("PRETTY_NAME=\"Debian GNU/Linux 12\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
                                &version),
              QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(version, QStringLiteral("12"));
    // Clears the "12" left by the previous call, so the emptiness check below really tells that no
    // version was found.
    version.clear();
    // A line without a key and a line without "=" are passed over, and an unquoted value is
    // accepted.
    EXPECT_EQ(osNameFromRelease("NAME=Arch\n=x\nbroken\n", &version), QStringLiteral("Arch"));
    EXPECT_TRUE(version.isEmpty());
}

TEST(SystemUtils, EditorCandidatesNeverGoThroughAShell)
{
    // Both values are saved first, because the test overwrites process-wide variables that it must
    // restore.
    const QByteArray visual = qgetenv("VISUAL"), editor = qgetenv("EDITOR");
    qputenv("VISUAL", "gedit --new-window");
    qunsetenv("EDITOR");
    // The configured command comes first, then VISUAL, and xdg-open ends the list. EDITOR is unset
    // and adds no entry, which makes three. Quotes hold a path together: "/opt/my editor/ed" stays
    // one word and -n becomes the second.
    const QList<QStringList> candidates = textEditorCandidates(QStringLiteral("\"/opt/my editor/ed\" -n"));
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0], (QStringList{"/opt/my editor/ed", "-n"}));
    EXPECT_EQ(candidates[1], (QStringList{"gedit", "--new-window"}));
    EXPECT_EQ(candidates[2], QStringList{"xdg-open"});
    qputenv("VISUAL", visual);
    qputenv("EDITOR", editor);
    // qgetenv gives an empty array for an unset variable too, so writing it back would leave the
    // variable set but empty. Unsetting it restores the usual case.
    if (visual.isEmpty())
        qunsetenv("VISUAL");
    if (editor.isEmpty())
        qunsetenv("EDITOR");

    // A file name with shell characters stays one argument: the program
    // that runs gets it as it is.
    testsupport::TempDir dir;
    const QString marker = QString::fromStdString(dir.file("ran"));
    // The name reads "<folder>/x; touch <folder>/ran". A shell would split it at the semicolon and
    // create the marker file.
    const QString evil = QString::fromStdString(dir.file("x; touch ")) + marker;
    // The program "true" ignores its arguments and exits with success, so no real editor is
    // needed.
    EXPECT_TRUE(openInTextEditor(evil, QStringLiteral("true")));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(SystemUtils, ShellCommandsFollowDefaultsWithALimit)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    {
        // The inner block destroys the QSettings object, which writes the ini file to disk before
        // the look-up reads it. The file is named after the registry root, and key levels are
        // separated by slashes.
        QSettings hive(folder + "/HKEY_CLASSES_ROOT.ini", QSettings::IniFormat);
        hive.setValue(".txt/Default", "txtfile");
        hive.setValue(".txt/shell/edit/command/Default", "ed.exe \"%1\"");
        hive.setValue("txtfile/shell/open/command/Default", "viewer.exe");
        hive.setValue("txtfile/shell/edit/command/Default", "notepad.exe %1");
        // Closes a cycle: .txt leads to txtfile, txtfile to loop, and loop back to txtfile. The
        // look-up must still end. It collects ed.exe from .txt and notepad.exe from txtfile; the
        // entry under loop repeats the first command and is not added again. viewer.exe belongs to
        // the verb "open" and is left out.
        hive.setValue("txtfile/Default", "loop");
        hive.setValue("loop/Default", "txtfile");
        hive.setValue("loop/shell/edit/command/Default", "ed.exe \"%1\"");
    }
    setRegistryFolder(folder);
    QStringList commands;
    collectShellCommands(QStringLiteral("HKEY_CLASSES_ROOT\\.txt"), QStringLiteral("edit"), commands);
    EXPECT_EQ(commands, (QStringList{"ed.exe \"%1\"", "notepad.exe %1"}));
    QStringList none;
    // There is no ini file for this root, so the list stays empty.
    collectShellCommands(QStringLiteral("HKEY_LOCAL_MACHINE\\x"), QStringLiteral("edit"), none);
    EXPECT_TRUE(none.isEmpty());
    setRegistryFolder(QString());
}

TEST(SystemUtils, PluginRegistry)
{
    testsupport::TempDir dir;
    // Redirects per-user settings, so the plugin entries are written to the temporary folder and
    // not to the real user's configuration.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
    setPluginVersion(QStringLiteral("fur"), QStringLiteral("1.2"));
    setPluginVersion(QStringLiteral("cloth"), QStringLiteral("3"));
    EXPECT_EQ(installedPluginVersions(), (QMap<QString, QString>{{"cloth", "3"}, {"fur", "1.2"}}));
    removePluginEntry(QStringLiteral("fur"));
    EXPECT_EQ(installedPluginVersions(), (QMap<QString, QString>{{"cloth", "3"}}));
}

TEST(SystemUtils, PackingRoundTripsAndRefusesMalformedInput)
{
    // Mixes characters outside ASCII with a long run of one letter, so both the text encoding and
    // the compression are exercised.
    const QString text = QStringLiteral("Grüße, \u65e5\u672c and a long tail ") + QString(500, QLatin1Char('z'));
    EXPECT_EQ(unpackText(packText(text)), text);
    EXPECT_EQ(uncompressBytes(compressBytes(QByteArray(100000, 'q'), 9)), QByteArray(100000, 'q'));
    // Output of Qt's own qCompress, a 4-byte big-endian length followed by zlib data, must be
    // readable as well.
    EXPECT_EQ(uncompressBytes(qCompress(QByteArray("abc"))), QByteArray("abc"));
    QByteArray lying = qCompress(QByteArray(5000, 'a'));
    // 5000 is 0x00001388, so the header now claims 0x7f001388 bytes. The result must follow the
    // real data and ignore that figure.
    lying[0] = '\x7f'; // claims about 2 GB
    EXPECT_EQ(uncompressBytes(lying), QByteArray(5000, 'a'));
    QByteArray truncated = qCompress(QByteArray(5000, 'a'));
    // Cuts off the 4-byte checksum that ends a zlib stream and two bytes before it. The result has
    // to be empty, not the part that could still be unpacked.
    truncated.chop(6);
    EXPECT_TRUE(uncompressBytes(truncated).isEmpty());
    // Shorter than the 4-byte length header.
    EXPECT_TRUE(uncompressBytes("xx").isEmpty());
    EXPECT_TRUE(unpackText(QStringLiteral("not hex at all")).isEmpty());
    EXPECT_EQ(fromLocalMultiByte("plain"), QStringLiteral("plain"));
    EXPECT_TRUE(fromLocalMultiByte(nullptr).isEmpty());
}

TEST(SystemUtils, SettingsStatusIsReported)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("bad.ini");
    testsupport::writeFile(path, "[unterminated\n=\x01\x02");
    QSettings broken(QString::fromStdString(path), QSettings::IniFormat);
    broken.value("x");
    viewertest::QtMessages messages;
    reportSettingsStatus(broken);
    // Both outcomes are accepted: if QSettings reports a format error, both messages must appear,
    // otherwise the log must stay empty.
    if (broken.status() == QSettings::FormatError) {
        EXPECT_TRUE(messages.contains(QStringLiteral("Failed to write config file:")));
        EXPECT_TRUE(messages.contains(QStringLiteral("Format error!")));
    } else {
        EXPECT_TRUE(messages.texts().isEmpty());
    }
}

} // namespace

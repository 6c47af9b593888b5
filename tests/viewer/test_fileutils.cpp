// File, folder and header-reading utilities.
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <sys/stat.h>

#include "qtmessages.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/app/fileutils.h"

namespace {

using namespace viewer;

// Runs the file helpers against real files under a temporary directory that belongs to the
// fixture. Each test builds its input with write, which takes names relative to that directory,
// calls a helper with the full path from path, and then looks at the return value and at what is
// left on disk. The header readers for libraries, shaders and scenes get small hand-made files,
// many of them broken, to pin down where reading stops and what counts as no result.
class FileUtils : public ::testing::Test {
protected:
    void SetUp() override { testsupport::widgetApp(); }
    QString path(const QString &name) const { return QString::fromStdString(m_dir.file(name.toStdString())); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        // Parent folders are made on demand, so a name such as "src/sub/b.txt" needs no
        // preparation.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        testsupport::writeFile(path(name).toStdString(), bytes.toStdString());
    }

private:
    testsupport::TempDir m_dir;
};

TEST_F(FileUtils, CopyReplaceAndCompare)
{
    write("a", "alpha");
    write("b", "beta");
    viewertest::QtMessages messages;
    // With false as the last argument an existing target is a failure; the same call with true
    // overwrites it.
    EXPECT_FALSE(copyFile(path("a"), path("b"), false));
    EXPECT_TRUE(messages.contains(QStringLiteral("Could not copy")));
    EXPECT_TRUE(copyFile(path("a"), path("b"), true));
    EXPECT_TRUE(filesEqual(path("a"), path("b")));
    EXPECT_FALSE(copyFile(path("missing"), path("c"), true));
    EXPECT_TRUE(messages.contains(QStringLiteral("Source file not readable:")));
    write("b", "other");
    EXPECT_TRUE(replaceFile(path("a"), path("b")));
    EXPECT_EQ(testsupport::readFile(path("b").toStdString()), "alpha");

    // A file compared with itself gives false although the contents match, whereas two separate
    // empty files count as equal.
    EXPECT_FALSE(filesEqual(path("a"), path("a")));
    EXPECT_FALSE(filesEqual(path("a"), QString()));
    write("e1", "");
    write("e2", "");
    EXPECT_TRUE(filesEqual(path("e1"), path("e2")));
    // Both files have the same length and differ only in the last byte, beyond the first 1024 *
    // 1024, so neither a size check nor a comparison of just the first megabyte can tell them
    // apart.
    QByteArray big(1024 * 1024 + 10, 'x');
    write("big1", big);
    big[big.size() - 1] = 'y';
    write("big2", big);
    EXPECT_FALSE(filesEqual(path("big1"), path("big2")));
}

TEST_F(FileUtils, FoldersCopyMeasureAndRemoveWithoutFollowingLinks)
{
    write("src/a.txt", "12345");
    write("src/.hidden", "12");
    write("src/sub/b.txt", "123");
    write("outside/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(path("outside"), path("src/linked")));
    // 5 + 2 + 3 bytes make 10: the hidden file counts, while the 4 bytes behind the link do not.
    EXPECT_EQ(directorySize(path("src")), 10);
    EXPECT_EQ(directorySize(QString()), 0);

    copyDirectory(path("src"), path("copy"));
    EXPECT_EQ(testsupport::readFile(path("copy/sub/b.txt").toStdString()), "123");
    EXPECT_TRUE(QFileInfo::exists(path("copy/.hidden")));
    // Links are left out of the copy altogether, neither followed nor recreated.
    EXPECT_FALSE(QFileInfo::exists(path("copy/linked")));

    EXPECT_TRUE(removeDirectory(path("src")));
    EXPECT_FALSE(QFileInfo::exists(path("src")));
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep.txt")));
    // The folder is already gone, and removing something that does not exist reports failure.
    EXPECT_FALSE(removeDirectory(path("src")));
    EXPECT_FALSE(removeDirectory(QString()));

    // A folder given as a link: only the link goes.
    ASSERT_TRUE(QFile::link(path("outside"), path("alias")));
    EXPECT_TRUE(removeDirectory(path("alias")));
    EXPECT_TRUE(QFileInfo::exists(path("outside/keep.txt")));

    // What cannot be removed stays, the rest goes.
    write("locked/inner/x", "x");
    write("locked/free", "f");
    ::chmod(QFile::encodeName(path("locked/inner")).constData(), 0500);
    // Root can delete regardless of mode bits, so the outcome is checked for other users only.
    // Mode 0500 denies writing in inner, hence x cannot be unlinked and its parent folders stay,
    // but the sibling file free still goes.
    if (::geteuid() != 0) {
        EXPECT_FALSE(removeDirectory(path("locked")));
        EXPECT_FALSE(QFileInfo::exists(path("locked/free")));
        EXPECT_TRUE(QFileInfo::exists(path("locked/inner/x")));
    }
    ::chmod(QFile::encodeName(path("locked/inner")).constData(), 0700);
}

TEST_F(FileUtils, NamesAndSuffixes)
{
    // Without the suffix the name is cut at its first dot, so "scene.v2.qsn" gives "scene", and
    // backslashes separate folders as slashes do.
    EXPECT_EQ(fileNameOf(QStringLiteral("C:\\a\\scene.v2.qsn"), false), QStringLiteral("scene"));
    EXPECT_EQ(fileNameOf(QStringLiteral("/a/scene.v2.qsn"), true), QStringLiteral("scene.v2.qsn"));
    EXPECT_EQ(fileNameOf(QStringLiteral("/a/scene"), true), QStringLiteral("scene"));
    EXPECT_EQ(fileSuffix(QStringLiteral("x.tar.gz"), true), QStringLiteral("tar.gz"));
    EXPECT_EQ(fileSuffix(QStringLiteral("x.tar.gz"), false), QStringLiteral("gz"));
    const QSet<QString> known{QStringLiteral("png"), QStringLiteral("jpg")};
    // A suffix is replaced only if it is in the known set. One that already matches in any case
    // leaves the name untouched, and an unknown one such as "txt" is taken as part of the name,
    // with the new suffix added after it.
    EXPECT_EQ(withSuffix(QStringLiteral("shot.png"), QStringLiteral("jpg"), known), QStringLiteral("shot.jpg"));
    EXPECT_EQ(withSuffix(QStringLiteral("shot.JPG"), QStringLiteral("jpg"), known), QStringLiteral("shot.JPG"));
    EXPECT_EQ(withSuffix(QStringLiteral("shot.txt"), QStringLiteral("jpg"), known), QStringLiteral("shot.txt.jpg"));
    EXPECT_EQ(withExeSuffix(QStringLiteral("Setup.EXE")), QStringLiteral("Setup.EXE"));
    EXPECT_EQ(withExeSuffix(QStringLiteral("setup")), QStringLiteral("setup.exe"));
    EXPECT_EQ(relativeDirectory(QDir(QStringLiteral("/a")), QStringLiteral("/a/x.txt")), QStringLiteral("."));
    EXPECT_EQ(relativeDirectory(QDir(QStringLiteral("/a")), QStringLiteral("/a/b/c/x.txt")), QStringLiteral("b/c"));
    // The hex digits of Qt's permission flags stand for owner, user, group and others. 0x7705 thus
    // gives the group nothing and others 4 + 1, read and execute.
    EXPECT_EQ(int(ownerAllOthersReadExecute()), 0x7705);
    EXPECT_EQ(int(ownerReadWriteOthersRead()), 0x6604);
}

TEST_F(FileUtils, PermissionsAndTemporaryPlaces)
{
    write("r", "r");
    EXPECT_TRUE(isFileReadable(path("r")));
    EXPECT_TRUE(isFileWritable(path("r")));
    EXPECT_FALSE(isFileReadable(path("none")));
    EXPECT_TRUE(isFileCreatable(path("new")));
    // The check works by really creating the file and leaves it behind, so a caller has to expect
    // it on disk.
    EXPECT_TRUE(QFileInfo::exists(path("new")));

    const QString name = temporaryFileName();
    ASSERT_FALSE(name.isEmpty());
    // The name comes with a file already created under it, which the caller must remove.
    EXPECT_TRUE(QFileInfo(name).isFile());
    EXPECT_EQ(QFileInfo(name).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    QFile::remove(name);

    QString kept;
    {
        // The inner scope ends the life of the handle, which deletes the folder together with the
        // file written into it; kept outlives it to check that.
        TemporaryDirectory dir = makeTemporaryDirectory();
        kept = dir->absolutePath();
        EXPECT_TRUE(QFileInfo(kept).isDir());
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QLatin1Char('{')));
        testsupport::writeFile((kept + "/f").toStdString(), "f");
    }
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_FALSE(writableLocation(QStandardPaths::DesktopLocation).isEmpty());
}

TEST_F(FileUtils, LibraryBitnessOfElfPeAndMachO)
{
    // Builds a minimal PE file: the offset at 0x3C points to 0x40, where the four signature bytes
    // lie, followed by the machine number in little-endian order. For 0x8664 the bytes at 0x44 and
    // 0x45 are 0x64 and 0x86. The explicit length of 4 keeps the zero bytes of the signature.
    auto pe = [](quint16 machine, const char *signature) {
        QByteArray b(0x80, '\0');
        b[0x3C] = 0x40;
        b.replace(0x40, 4, QByteArray(signature, 4));
        b[0x44] = char(machine & 0xff);
        b[0x45] = char(machine >> 8);
        return b;
    };
    // Zero means undecided, not an error. In ELF files the fifth byte decides: 2 gives 64, 1 gives
    // 32, and 7 gives 0. The header offset in far.dll is 0x7fffffff, well past the end of the
    // file, and lib64.txt has a valid header but no library suffix.
    struct {
        const char *name;
        QByteArray bytes;
        int bits;
    } const cases[] = {
        {"lib64.so", QByteArray("\x7f" "ELF\x02", 5), 64},
        {"lib32.so", QByteArray("\x7f" "ELF\x01", 5), 32},
        {"odd.so", QByteArray("\x7f" "ELF\x07", 5), 0},
        {"short.so", QByteArray("\x7f" "EL", 3), 0},
        {"mach64.dylib", QByteArray("\xcf\xfa\xed\xfe", 4), 64},
        {"mach32.so", QByteArray("\xce\xfa\xed\xfe", 4), 32},
        {"x64.dll", pe(0x8664, "PE\0\0"), 64},
        {"ia64.dll", pe(0x200, "PE\0\0"), 64},
        {"x86.dll", pe(0x14c, "PE\0\0"), 32},
        {"bad.dll", pe(0x8664, "PX\0\0"), 0},
        {"far.dll", QByteArray("MZ").leftJustified(0x3C, '\0') + QByteArray("\xff\xff\xff\x7f", 4), 0},
        {"lib64.txt", QByteArray("\x7f" "ELF\x02", 5), 0},
    };
    for (const auto &c : cases) {
        write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(libraryBitness(path(QString::fromLatin1(c.name))), c.bits) << c.name;
    }
    EXPECT_EQ(libraryBitness(path("missing.so")), 0);
    EXPECT_EQ(libraryBitness(QString::fromStdString(testsupport::binaryDir()) + "/vyrrender.so"), 64);
}

TEST_F(FileUtils, ShaderVersionLine)
{
    // Blanks around the marker are allowed. A marker with an unreadable number ends the search, so
    // the valid line after "x:1" is not used, while one with a field too many is passed over and
    // 4:5 is found. Only ten lines are searched, which leaves the marker on line eleven unseen.
    struct {
        const char *text;
        bool ok;
        unsigned major, minor;
    } const cases[] = {
        {"// shader\n  //--vyr:shader:3:1--  \nbody\n", true, 3, 1},
        {"//--vyr:shader:x:1--\n//--vyr:shader:3:1--\n", false, 0, 0},
        {"//--vyr:shader:3:1:2--\n//--vyr:shader:4:5--\n", true, 4, 5},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n//--vyr:shader:3:1--\n", false, 0, 0},
        {"//--vyr:shader:3--\n", false, 0, 0},
    };
    for (const auto &c : cases) {
        write("s.glsl", c.text);
        unsigned major = 0, minor = 0;
        EXPECT_EQ(readShaderFileVersion(path("s.glsl"), major, minor), c.ok) << c.text;
        // The numbers are compared on success only; their values after a failure are not laid down
        // here.
        if (c.ok) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
        }
    }
}

TEST_F(FileUtils, SceneThumbnailLine)
{
    const QByteArray png = testsupport::pngOfColor(5, 4, Qt::blue);
    const QByteArray line = "icon bX \"" + png.toHex() + "\"\n";

    write("first.qsn", "//---tovrin:oss:9---\n" + line + "body\n");
    EXPECT_EQ(readThumbnailFromScene(path("first.qsn")).size(), QSize(5, 4));
    // Nine filler lines put the picture on line ten, the last that is read; ten of them push it
    // just out of reach.
    write("tenth.qsn", QByteArray("a\n").repeated(9) + line);
    EXPECT_FALSE(readThumbnailFromScene(path("tenth.qsn")).isNull());
    write("eleventh.qsn", QByteArray("a\n").repeated(10) + line);
    EXPECT_TRUE(readThumbnailFromScene(path("eleventh.qsn")).isNull());
    // Valid hex without quotes, but the five bytes are no picture, so decoding has to end in a
    // null image.
    write("garbage.qsn", "icon bX 0102030405\n");
    EXPECT_TRUE(readThumbnailFromScene(path("garbage.qsn")).isNull());
    EXPECT_TRUE(readThumbnailFromScene(path("missing.qsn")).isNull());

    // The last of two lines wins; an over-long line is passed over.
    QImage other(7, 7, QImage::Format_RGB32);
    other.fill(Qt::green);
    QByteArray png2;
    QBuffer b2(&png2);
    b2.open(QIODevice::WriteOnly);
    other.save(&b2, "PNG");
    // It comes after both pictures, so if it counted as the last line the result would be null and
    // not 7 by 7.
    const QByteArray huge = "icon bX " + QByteArray(kMaxThumbnailLine + 10, 'a') + "\n";
    write("two.qsn", line + "icon bX \"" + png2.toHex() + "\"\n" + huge + "tail\n");
    EXPECT_EQ(readThumbnailFromScene(path("two.qsn")).size(), QSize(7, 7));

    // A picture claiming a huge size is not decoded.
    QImage wide(kMaxThumbnailSide + 1, 1, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QByteArray png3;
    QBuffer b3(&png3);
    b3.open(QIODevice::WriteOnly);
    wide.save(&b3, "PNG");
    EXPECT_TRUE(decodeThumbnail(png3.toHex()).isNull());
}

} // namespace

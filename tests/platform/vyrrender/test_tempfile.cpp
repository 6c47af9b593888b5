// Replacing a file the user keeps: the temporary beside it is made
// exclusively under a name nobody can guess, no planted link is followed,
// a link at the final name is refused (or, asked for, written through), and
// what killed writers left goes at the next write.
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/testsupport.h"
#include "vyrrender/core/vyrsavefile.h"
#include "vyrrender/core/vyrtempfile.h"

namespace {

using testsupport::TempDir;

// lstat looks at the name itself, where stat would follow the link and describe its target. A
// missing path counts as no link.
bool isLink(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The mask drops the file type and keeps the permission bits with the set-id and sticky bits. A
// missing path gives 0, which no test here expects of a real file.
mode_t modeOf(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool write(const std::string &path, const std::string &bytes,
           vyrTemp_file::Link_policy links = vyrTemp_file::refuse_link)
{
    // Each step runs only if the one before it worked, so a file that did not open is not written
    // and a short write is not committed.
    vyrTemp_file file(path, "wb", links);
    return file.is_open() && std::fwrite(bytes.data(), 1, bytes.size(), file.file()) == bytes.size() &&
           file.commit();
}

// The victim is in a folder of its own, so a test that changes it must have followed a link. The
// folders are declared before the path because members are initialised in that order.
struct Folders {
    TempDir inside;
    TempDir outside;
    std::string victim = outside.file("victim");
    Folders() { testsupport::writeFile(victim, "the user's own file"); }
};

} // namespace

TEST(TempFile, PlantedLinksAreNeverFollowed)
{
    Folders f;
    const std::string target = f.inside.file("shot.png");
    const testsupport::PlantedLinks links(target, f.victim);
    // With only a few planted links the later damage check would prove little, so the number is
    // checked first.
    ASSERT_GT(links.count(), 1000u);
    {
        vyrTemp_file file(target, "wb");
        ASSERT_TRUE(file.is_open()) << file.error_text();
        // Not a name the old counter would give, and unlike the next one's.
        const std::string leaf = file.temp_path().substr(f.inside.path().size() + 1);
        EXPECT_TRUE(std::regex_match(leaf, std::regex("shot\\.png\\.~" + std::to_string(::getpid()) +
                                                      "\\.[A-Za-z0-9]{12}\\.tmp")))
            << leaf;
        // A second temporary for the same target while the first is open must get a different
        // name. It is never committed, so the target ends up with the first one's bytes.
        vyrTemp_file next(target, "wb");
        EXPECT_NE(next.temp_path(), file.temp_path());
        EXPECT_EQ(modeOf(file.temp_path()), 0600u) << "private until complete";
        std::fputs("picture", file.file());
        ASSERT_TRUE(file.commit());
    }
    EXPECT_FALSE(isLink(target));
    EXPECT_EQ(testsupport::readFile(target), "picture");
    EXPECT_EQ(links.damage(), "");
}

TEST(TempFile, ALinkAtTheFinalNameIsRefusedAndSaidSo)
{
    Folders f;
    const std::string target = f.inside.file("render.png");
    ASSERT_EQ(::symlink(f.victim.c_str(), target.c_str()), 0);
    // The capture comes first because the constructor below already issues the warning.
    testsupport::MessageCapture messages;
    vyrTemp_file file(target, "wb");
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(file.link_refused());
    EXPECT_EQ(file.error(), ELOOP);
    EXPECT_NE(file.error_text().find("is a link"), std::string::npos) << file.error_text();
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "' is a link: it is not replaced\n"), 1);
    // Committing a refused file fails and touches neither the link nor what it points to.
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(isLink(target));
    EXPECT_EQ(testsupport::readFile(f.victim), "the user's own file");

    // A link that appears while the file is written is not replaced either,
    // and nothing is left behind.
    const std::string late = f.inside.file("late.png");
    vyrTemp_file open(late, "wb");
    ASSERT_TRUE(open.is_open());
    // There was no link when the file was opened, so only a second check during the commit can
    // catch this one.
    ASSERT_EQ(::symlink(f.victim.c_str(), late.c_str()), 0);
    EXPECT_FALSE(open.commit());
    EXPECT_TRUE(open.link_refused());
    EXPECT_TRUE(isLink(late));
    // The object is still alive here, so it is the failed commit, not the destructor, that removed
    // the temporary.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(open.temp_path())));
}

TEST(TempFile, ANameSwappedForALinkWhileWritingIsNotMovedOverTheTarget)
{
    Folders f;
    const std::string target = f.inside.file("scene.qsn");
    testsupport::writeFile(target, "old");
    vyrTemp_file file(target);
    ASSERT_TRUE(file.is_open());
    // A writer that opens by name reaches the descriptor, not the name.
    {
        std::ofstream out(file.open_name(), std::ios::binary | std::ios::trunc);
        out << "new";
    }
    // The real temporary moves away and a link takes its name. A commit that simply renamed by
    // name would now put that link at the target.
    ASSERT_EQ(::rename(file.temp_path().c_str(), f.inside.file("moved").c_str()), 0);
    ASSERT_EQ(::symlink(f.victim.c_str(), file.temp_path().c_str()), 0);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(testsupport::readFile(target), "old");
    // The bytes went into the file that was opened, under whatever name it now has.
    EXPECT_EQ(testsupport::readFile(f.inside.file("moved")), "new");
    EXPECT_EQ(testsupport::readFile(f.victim), "the user's own file");
}

TEST(TempFile, AWriteThroughLinkReplacesTheFileItEndsAtAndKeepsTheLink)
{
    Folders f;
    const std::string real = f.outside.file("settings.xml");
    testsupport::writeFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = f.inside.file("settings.xml");
    // A chain of two links, the second relative.
    ASSERT_EQ(::symlink(real.c_str(), f.inside.file("hop").c_str()), 0);
    // The relative "hop" is resolved in the folder of the link, giving settings.xml to hop to the
    // real file in the other folder.
    ASSERT_EQ(::symlink("hop", link.c_str()), 0);
    // The links are planted for the real file's name, since that is the file being replaced, and
    // not for the link's.
    const testsupport::PlantedLinks planted(real, f.victim);
    ASSERT_TRUE(write(link, "new", vyrTemp_file::write_through_link));
    EXPECT_TRUE(isLink(link));
    EXPECT_EQ(testsupport::readFile(link), "new");
    EXPECT_EQ(modeOf(real), 0640u) << "the replaced file's permissions";
    EXPECT_EQ(planted.damage(), "");
}

TEST(TempFile, PermissionsAreTheOldFilesOrTheUmasksOrTheCallers)
{
    TempDir dir;
    // The mask belongs to the whole process, so the old one is kept and put back at the end. With
    // 022 a new file gets 0666 without the write bits for group and others, that is 0644.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write(dir.file("new"), "x"));
    EXPECT_EQ(modeOf(dir.file("new")), 0644u);
    // 0604 is not a mode the mask would produce, so finding it after the rewrite shows that it
    // came from the old file.
    ASSERT_EQ(::chmod(dir.file("new").c_str(), 0604), 0);
    ASSERT_TRUE(write(dir.file("new"), "y"));
    EXPECT_EQ(modeOf(dir.file("new")), 0604u);
    {
        vyrTemp_file file(dir.file("private"), "wb");
        // A mode set by the caller wins over the 0644 that the mask would give.
        file.set_mode(0600);
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(modeOf(dir.file("private")), 0600u);
    ::umask(mask);
}

TEST(TempFile, AKilledWritersTemporaryGoesAtTheNextWriteOfItsName)
{
    Folders f;
    const std::string target = f.inside.file("big.png");
    const std::string killed = testsupport::killedWritersTemporary(target);
    ASSERT_FALSE(killed.empty());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(killed)));
    const std::string other = testsupport::killedWritersTemporary(f.inside.file("other.png"));
    // A running writer's temporary stays, and so does a planted link even at
    // a dead writer's name: it is nothing this program made.
    const std::string alive = target + ".~" + std::to_string(::getppid()) + ".Abc123.tmp";
    testsupport::writeFile(alive, "in progress");
    const testsupport::PlantedLinks planted(target, f.victim);

    ASSERT_TRUE(write(target, "whole"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(killed)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(other))) << "another name's stays";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(alive)));
    EXPECT_EQ(planted.damage(), "");
    EXPECT_EQ(testsupport::readFile(target), "whole");
}

TEST(TempFile, ANameAtTheSystemsLimitGetsATemporaryToo)
{
    TempDir dir;
    // A 250-character name leaves no room for the process id, the random part and the ending
    // within the usual limit of 255, so the temporary cannot carry the full name.
    const std::string target = dir.file(std::string(250, 'n'));
    const std::string killed = testsupport::killedWritersTemporary(target);
    ASSERT_FALSE(killed.empty());
    ASSERT_TRUE(write(target, "long"));
    EXPECT_EQ(testsupport::readFile(target), "long");
    // The clean-up has to recognise the leftover even though its name cannot contain the whole
    // target name.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(killed)));
}

TEST(SaveFile, QtWritersGoThroughTheSameTemporary)
{
    Folders f;
    const std::string target = f.inside.file("page.html");
    const testsupport::PlantedLinks planted(target, f.victim, false);
    {
        vyrSave_file file(QString::fromStdString(target));
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("<html>"));
        // Until the commit the bytes are only in the temporary, so a reader sees either no page or
        // a whole one.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target))) << "nothing before the commit";
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(testsupport::readFile(target), "<html>");
    {
        // Leaving this block without a commit drops the half-written text and keeps the earlier
        // page.
        vyrSave_file dropped(QString::fromStdString(target));
        ASSERT_TRUE(dropped.write("<half"));
    }
    EXPECT_EQ(testsupport::readFile(target), "<html>") << "an uncommitted file changes nothing";
    EXPECT_EQ(planted.damage(), "");

    const std::string linked = f.inside.file("linked.html");
    ASSERT_EQ(::symlink(f.victim.c_str(), linked.c_str()), 0);
    vyrSave_file refused(QString::fromStdString(linked));
    EXPECT_FALSE(refused.isOpen());
    // After a refused open, write and commit both report failure, so a caller that checks only the
    // last call still learns of it.
    EXPECT_FALSE(refused.write("x"));
    EXPECT_FALSE(refused.commit());
    EXPECT_TRUE(refused.errorString().contains(QStringLiteral("is a link")));
    EXPECT_EQ(testsupport::readFile(f.victim), "the user's own file");
}

// Zip archives: reading, passwords, safe extraction and writing, over
// archives the tests make with QuaZip itself.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtTest/QSignalSpy>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <vector>

#include "support/qtapp.h"
#include "support/testsupport.h"
#include "qtmessages.h"
#include "viewer/package/zip.h"
#include "viewer/package/zipentryname.h"
#include "viewer/windows/zipprompts.h"
#include "vyrcore/ksettings.h"

namespace {

// The defaults let a case give only the leading fields, as in {"a.txt", "alpha"}. The braces fill
// fields by position, so a new field belongs at the end.
struct RawEntry {
    QString name;
    QByteArray data = {};
    QByteArray password = {}; // empty: not encrypted
    // For a link, data holds the target's path as text.
    bool link = false;
    // 0 stores the bytes as they are, which a test needs when it must know where the data lies in
    // the archive.
    int method = Z_DEFLATED;
};

// Writes the entries as given, names and all, with QuaZip directly.
void writeRaw(const QString &path, const std::vector<RawEntry> &entries)
{
    // ASSERT_* only returns from this helper. The test is marked as failed, but the caller still
    // goes on with whatever archive is there.
    QuaZip zip(path);
    zip.setFileNameCodec("UTF-8");
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const RawEntry &e : entries) {
        QuaZipNewInfo info(e.name);
        // The upper 16 bits carry the Unix mode: 0120777 is a symbolic link, 0100644 a regular
        // file. Folder entries get the file mode too, so only the trailing slash of a name such as
        // "d/" marks them as folders.
        info.externalAttr = (e.link ? 0120777u : 0100644u) << 16;
        QuaZipFile f(&zip);
        // The password bytes go in unchanged, with no encoding step. A case decides itself whether
        // they are the plain text or its Base64 form.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, info, e.password.isEmpty() ? nullptr : e.password.constData(), 0,
                           e.method, -1, false, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
        ASSERT_EQ(f.write(e.data), e.data.size());
        f.close();
        // close() returns nothing, so an error while the entry is finished shows only here.
        ASSERT_EQ(f.getZipError(), UNZ_OK);
    }
    // Closing writes the central directory, without which no reader can open the archive.
    zip.close();
}

QByteArray readAll(const QString &path)
{
    // A file that is missing and one that is empty both give an empty array; where absence
    // matters, the tests ask QFileInfo::exists() as well.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path below root, relative to it.
QStringList listTree(const QString &root)
{
    QStringList paths;
    // Hidden and System bring in dot files and dangling links, so leftovers of those kinds are
    // listed too. Links are listed but not followed, which keeps the walk below root.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, and callers compare the whole list. A root that does not
    // exist gives an empty list.
    paths.sort();
    return paths;
}

// Every test gets its own temporary folder and a destination hook that declines by default. The
// hook belongs to the Zip class, not to one object, so it applies to each Zip a test makes.
class ZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        // No dialog may open: "file exists" is answered here.
        Zip::setDestinationHook([this](QString &) { return acceptDestination; });
    }
    // The hook holds this, so it must be gone before the fixture is destroyed.
    void TearDown() override { Zip::setDestinationHook({}); }

    QString root() const { return QString::fromStdString(m_dir.path()); }
    QString file(const QString &name) const { return root() + QLatin1Char('/') + name; }
    // Neither folder exists at first, so extraction has to create both. Being two levels down, an
    // entry that climbs one or two levels still lands in the temporary folder, where a listing
    // finds it.
    QString out() const { return file(QStringLiteral("work/out")); }

    // Read anew at each question, so a test can change the answer between two calls.
    bool acceptDestination = false;

private:
    testsupport::TempDir m_dir;
};

// One archive per case, extracted with extractAll into work/out; the tree
// below the temporary folder must be exactly the archive plus what the case
// expects.
struct ExtractCase {
    const char *name;
    std::vector<RawEntry> entries;
    QString password;
    // What extractAll returns. False does not mean that nothing came out: one refused entry is
    // enough for it while the others are still extracted.
    bool result;
    QStringList extracted; // below work/out
};

// Each case has a temporary folder of its own instead of the fixture's, so no file of an earlier
// case can show up in the listing.
TEST_F(ZipTest, ExtractAllCasesStayInsideTheTargetFolder)
{
    // The entry is encrypted with the text "c2VjcmV0" while the case passes "secret" to
    // setPassword, so extraction has to try the Base64 form of the password.
    const QByteArray b64 = QByteArray("secret").toBase64();
    // Here the entry is encrypted with the password's own bytes in the local encoding, so that
    // form must be accepted as well.
    const QByteArray local = QStringLiteral("geheim-\u00e4").toLocal8Bit();
    // Several cases put a good entry after a bad one to show that the walk goes on: "../x" is
    // refused but "ok.txt" is written, and the file "x" fails on the folder "x" while "y.txt"
    // still comes out.
    const std::vector<ExtractCase> cases = {
        {"plain", {{"a.txt", "alpha"}, {"d/", ""}, {"d/b.txt", "beta"}}, {}, true, {"a.txt", "d", "d/b.txt"}},
        {"base64 password", {{"a.txt", "alpha", b64}}, "secret", true, {"a.txt"}},
        {"8-bit password", {{"a.txt", "alpha", local}}, QStringLiteral("geheim-\u00e4"), true, {"a.txt"}},
        {"wrong password", {{"a.txt", "alpha", b64}}, "nope", false, {}},
        {"first entry unencrypted", {{"a.txt", "alpha"}, {"b.txt", "beta", b64}}, {}, false, {"a.txt"}},
        {"parent", {{"../x", "evil"}, {"ok.txt", "fine"}}, {}, false, {"ok.txt"}},
        {"parent deeper", {{"d/../../x", "evil"}}, {}, false, {}},
        {"absolute", {{"/abs/x", "evil"}}, {}, false, {}},
        {"backslashes", {{"a\\..\\..\\x", "evil"}}, {}, false, {}},
        {"drive", {{"C:/x", "evil"}}, {}, false, {}},
        // The refused link leaves room for a folder of that name.
        {"link out then through it",
         {{"lnk", "../../..", {}, true}, {"lnk/x", "inside"}},
         {},
         false,
         {"lnk", "lnk/x"}},
        {"absolute link", {{"lnk", "/tmp", {}, true}}, {}, false, {}},
        {"link inside then through it",
         {{"sub/", ""}, {"lnk", "sub", {}, true}, {"lnk/x", "evil"}},
         {},
         false,
         {"lnk", "sub"}},
        {"folder in the way", {{"x/", ""}, {"x", "data"}, {"y.txt", "y"}}, {}, false, {"x", "y.txt"}},
        {"oversized link", {{"lnk", QByteArray(5000, 'a'), {}, true}}, {}, false, {}},
    };
    for (const ExtractCase &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const QString base = QString::fromStdString(dir.path());
        const QString archive = base + QStringLiteral("/case.zip");
        const QString target = base + QStringLiteral("/work/out");
        writeRaw(archive, c.entries);
        viewertest::QtMessages messages;
        {
            // The inner block destroys the Zip before the tree is listed, so the listing shows
            // what remains once it is done.
            Zip zip(archive);
            zip.setPassword(c.password);
            EXPECT_EQ(zip.extractAll(target, true), c.result) << messages.all().toStdString();
        }
        // The target folder is expected in every case, even when no entry is extracted. For
        // "parent" the full list is case.zip, work, work/out and work/out/ok.txt; an escaped
        // work/x would be one path too many.
        QStringList expected{QStringLiteral("case.zip"), QStringLiteral("work"), QStringLiteral("work/out")};
        for (const QString &e : c.extracted)
            expected << QStringLiteral("work/out/") + e;
        expected.sort();
        EXPECT_EQ(listTree(base), expected);
        // An absolute path lies outside base, so the listing above could not show it.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs/x")));
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/x")));
    }
}

TEST_F(ZipTest, ExtractedDataMatchesAndLinksInsideAreKept)
{
    const QString archive = file("a.zip");
    // A link target counts from the link's own folder: "d/l" with "a.txt" means d/a.txt, while
    // "up" at the top has to say "d/a.txt".
    writeRaw(archive, {{"d/a.txt", "alpha"}, {"d/l", "a.txt", {}, true}, {"up", "d/a.txt", {}, true}});
    Zip zip(archive);
    // With false an existing file would be put to the hook, which declines. The call succeeds
    // because nothing is in the way.
    ASSERT_TRUE(zip.extractAll(out(), false));
    EXPECT_EQ(readAll(out() + "/d/a.txt"), "alpha");
    EXPECT_EQ(QFileInfo(out() + "/d/l").symLinkTarget(), QFileInfo(out() + "/d/a.txt").canonicalFilePath());
    // Reading goes through the link, so this also shows that it resolves.
    EXPECT_EQ(readAll(out() + "/up"), "alpha");
}

TEST_F(ZipTest, CorruptEntryFailsAndLeavesNoPartialOutput)
{
    const QString archive = file("a.zip");
    QByteArray data;
    // The largest product is 19999 * 7919 = 158372081, which fits an int.
    for (int i = 0; i < 20000; ++i)
        data += QByteArray::number(i * 7919 % 10007) + ' ';
    // Method 0 stores the data, so a changed byte still reads at full length and only the checksum
    // gives it away. In deflated data the same flip could already break the decompression.
    writeRaw(archive, {{"big.txt", data, {}, false, 0}});
    QByteArray bytes = readAll(archive);
    // Local header (30 bytes) and the 7-byte name come first; the flip lands
    // in the stored data.
    bytes[30 + 7 + 1000] = char(bytes[30 + 7 + 1000] ^ 0x20);
    // Only the data is changed. The headers and the central directory stay intact, so the archive
    // opens and the failure comes from the entry itself.
    testsupport::writeFile(archive.toStdString(), bytes.toStdString());

    viewertest::QtMessages messages;
    Zip zip(archive);
    EXPECT_FALSE(zip.extractAll(out(), true));
    EXPECT_FALSE(QFileInfo::exists(out() + "/big.txt"));
    EXPECT_TRUE(messages.contains(QStringLiteral("Corrupt entry"))) << messages.all().toStdString();
    // Extraction by name must clean up after itself just as extractAll does.
    EXPECT_FALSE(zip.extractFile(QStringLiteral("big.txt"), out(), true));
    EXPECT_FALSE(QFileInfo::exists(out() + "/big.txt"));
}

// Archives that are not whole: every reading call fails, says why and
// writes nothing.
TEST_F(ZipTest, TruncatedAndGarbageArchivesFailCleanly)
{
    const QString whole = file("whole.zip");
    // "secret" would open the whole archive, so a refused password below is due to the damage and
    // not to a wrong guess.
    writeRaw(whole, {{"a.txt", QByteArray(3000, 'a')}, {"b.txt", "beta", QByteArray("secret").toBase64()}});
    const QByteArray bytes = readAll(whole);
    struct Case {
        const char *name;
        QByteArray data;
    };
    // The end record takes the last 22 bytes of an archive without a comment, so cutting 30
    // removes it and 8 bytes of the central directory. The garbage text needs an explicit length
    // because it contains a zero byte.
    const Case cases[] = {
        {"truncated in the data", bytes.left(60)},
        {"central directory cut", bytes.left(bytes.size() - 30)},
        {"garbage", QByteArray("PK\x03\x04\x14\x00garbage that is no archive at all", 40)},
        {"empty file", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = file("bad.zip");
        testsupport::writeFile(archive.toStdString(), c.data.toStdString());
        viewertest::QtMessages messages;
        // A new Zip for each case, since the same file name gets other contents every round.
        Zip zip(archive);
        EXPECT_TRUE(zip.entries().isEmpty());
        EXPECT_FALSE(zip.isEncrypted());
        EXPECT_FALSE(zip.checkPassword(QStringLiteral("secret")));
        EXPECT_FALSE(zip.extractAll(out(), true));
        EXPECT_FALSE(zip.extractFile(QStringLiteral("a.txt"), out(), true));
        EXPECT_TRUE(messages.contains(QStringLiteral("Could not open zipfile"))) << messages.all().toStdString();
        EXPECT_TRUE(listTree(out()).isEmpty());
    }
}

TEST_F(ZipTest, BombStopsAtTheExtractionLimit)
{
    const QString archive = file("bomb.zip");
    writeRaw(archive, {{"zeros.bin", QByteArray(100 * 1024 * 1024, '\0')}});
    // Makes sure the zeros really shrank; otherwise this would not be a bomb and the checks below
    // would prove little.
    ASSERT_LT(QFileInfo(archive).size(), 1024 * 1024);
    viewertest::QtMessages messages;
    Zip zip(archive);
    EXPECT_EQ(zip.extractionLimit(), Zip::kNoLimit) << "no fixed limit unless the user sets one";
    // In bytes. An archive under 1 MiB may also grow to at most 100 times its size or 32 MiB,
    // whichever is larger.
    zip.setExtractionLimit(10 * 1024 * 1024);
    EXPECT_FALSE(zip.extractAll(out(), true));
    EXPECT_FALSE(QFileInfo::exists(out() + "/zeros.bin"));
    // The archive's 100 MiB exceed the limit set here, and the reason reported is the setting
    // rather than the expansion cap.
    EXPECT_EQ(zip.limitReached(), Zip::Limit::Setting);
    EXPECT_EQ(zip.declaredSize(), 100 * 1024 * 1024);
    EXPECT_TRUE(messages.contains(QStringLiteral("limit"))) << messages.all().toStdString();
    EXPECT_FALSE(zip.extractFile(QStringLiteral("zeros.bin"), out(), true)) << "one entry alone as well";
    EXPECT_FALSE(QFileInfo::exists(out() + "/zeros.bin"));

    // The path must change before the key is written, so that the test's value goes to a file in
    // its own folder.
    KSettings::setFilePath(file("settings.ini"));
    // The stored number counts MiB, while extractionLimit() returns bytes: 5 becomes 5242880.
    KSettings(QLatin1String(Zip::kLimitGroup)).setValue(QLatin1String(Zip::kLimitKey), 5, QString());
    EXPECT_EQ(Zip(archive).extractionLimit(), 5 * 1024 * 1024) << "the user's own limit";
    // Without this, a Zip made later could still pick up the 5 MiB limit.
    KSettings(QLatin1String(Zip::kLimitGroup)).remove(QLatin1String(Zip::kLimitKey));
}

// However loose the configured limit, an archive unpacks to at most 100
// times its size (32 MiB at the least).
TEST_F(ZipTest, ExtractionIsCappedByTheArchivesSize)
{
    const QString small = file("small.zip"), bomb = file("bomb.zip");
    writeRaw(small, {{"zeros.bin", QByteArray(20 * 1024 * 1024, '\0')}});
    writeRaw(bomb, {{"zeros.bin", QByteArray(64 * 1024 * 1024, '\0')}});
    // Checks that 100 times the bomb's size is still less than the floor, so the floor of 32 MiB
    // is what applies: the 20 MiB archive fits below it and the 64 MiB one does not.
    ASSERT_LT(QFileInfo(bomb).size() * Zip::kMaxExpansion, Zip::kExpansionFloor);
    viewertest::QtMessages messages;
    Zip fits(small);
    EXPECT_TRUE(fits.extractAll(out(), true)) << "below the floor";
    EXPECT_EQ(fits.limitReached(), Zip::Limit::None);
    Zip zip(bomb);
    // The spy must exist before the walk starts, or an empty spy would prove nothing.
    QSignalSpy started(&zip, &Zip::entryStarted);
    QStringList failed;
    EXPECT_FALSE(zip.extractEach(out() + "/bomb", failed));
    // The list is for single entries that fail. When the total is too large no entry is tried, so
    // it stays empty although the call returns false.
    EXPECT_TRUE(failed.isEmpty()) << "refused as a whole";
    EXPECT_TRUE(started.isEmpty()) << "before any entry";
    EXPECT_TRUE(listTree(out() + "/bomb").isEmpty());
    EXPECT_EQ(zip.limitReached(), Zip::Limit::Expansion);
    EXPECT_EQ(zip.activeLimit(), Zip::kExpansionFloor);
    EXPECT_TRUE(messages.contains(QStringLiteral("100 times the archive's size"))) << messages.all().toStdString();
}

// The target folder's disk keeps a margin free: what it has beyond that is
// the most an extraction may take.
TEST_F(ZipTest, ExtractionLeavesAMarginOfTheFreeSpace)
{
    const QString archive = file("four.zip");
    // Together 4 MiB, in two entries that would each fit alone. With one byte too few neither may
    // appear, so the sum has to be checked before the first one is written.
    writeRaw(archive, {{"a.bin", QByteArray(3 * 1024 * 1024, 'a')}, {"b.bin", QByteArray(1024 * 1024, 'b')}});
    qint64 free = 0;
    QString asked;
    // The hook takes free and asked by reference: each round sets free before extracting and reads
    // asked afterwards.
    Zip::setFreeSpaceHook([&](const QString &folder) {
        asked = folder;
        return free;
    });
    struct Case {
        qint64 free;
        bool fits;
    };
    // The boundary is inclusive: margin plus 4 MiB leaves exactly what the entries need, and one
    // byte less is refused. Half a margin leaves nothing to use at all.
    const Case cases[] = {
        {Zip::kFreeSpaceMargin + 4 * 1024 * 1024, true},
        {Zip::kFreeSpaceMargin + 4 * 1024 * 1024 - 1, false},
        {Zip::kFreeSpaceMargin / 2, false},
        {-1, true}, // not known: the other limits hold
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.free);
        free = c.free;
        // A folder per case, so that the count of files below sees this round's output only.
        const QString target = out() + QStringLiteral("/%1").arg(c.free);
        Zip zip(archive);
        QStringList failed;
        EXPECT_EQ(zip.extractEach(target, failed), c.fits);
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_EQ(listTree(target).size(), c.fits ? 2 : 0);
        EXPECT_EQ(zip.limitReached(), c.fits ? Zip::Limit::None : Zip::Limit::FreeSpace);
        EXPECT_EQ(asked, QFileInfo(target).canonicalFilePath());
    }
    // The hook refers to local variables and outlives the test unless it is removed; the fixture
    // clears only the destination hook.
    Zip::setFreeSpaceHook({});
}

// One walk: names as extractFile takes them (the first of a name that
// extracts wins), refused ones listed once, an entry signalled as it begins,
// and a stop request ends the walk before the next entry.
TEST_F(ZipTest, ExtractEachWalksTheArchiveOnce)
{
    const QString archive = file("each.zip");
    // Five of the six entries are signalled. The second "d/a.txt" is skipped because the first was
    // extracted; the second "../up.txt" is tried again because the first was refused, yet the name
    // appears in failed once.
    writeRaw(archive, {{"d/a.txt", "first"}, {"../up.txt", "x"}, {"d/a.txt", "second"}, {"b.txt", "beta"},
                       {"../up.txt", "y"}, {"c.txt", "gamma"}});
    viewertest::QtMessages messages;
    {
        Zip zip(archive);
        QSignalSpy started(&zip, &Zip::entryStarted);
        QStringList failed;
        EXPECT_FALSE(zip.extractEach(out(), failed));
        EXPECT_EQ(failed, QStringList{QStringLiteral("../up.txt")});
        EXPECT_EQ(readAll(out() + "/d/a.txt"), "first");
        EXPECT_EQ(readAll(out() + "/c.txt"), "gamma");
        ASSERT_EQ(started.size(), 5) << "the second d/a.txt is not needed";
        EXPECT_EQ(started.last().at(0).toInt(), 5);
        // The total counts every entry in the archive, the skipped duplicate included.
        EXPECT_EQ(started.last().at(1).toInt(), 6);
        EXPECT_EQ(started.last().at(2).toString(), QStringLiteral("c.txt"));
    }
    Zip zip(archive);
    // Sender and receiver live in the same thread, so the slot runs inside extractEach and the
    // request is in place before the walk goes on.
    QObject::connect(&zip, &Zip::entryStarted, &zip, [&](int index) {
        if (index == 1)
            zip.requestStop();
    });
    QStringList failed;
    // A separate folder, because the first walk already left b.txt and c.txt in out(). What was
    // extracted before the stop is kept.
    EXPECT_FALSE(zip.extractEach(out() + "/stopped", failed));
    EXPECT_TRUE(QFileInfo::exists(out() + "/stopped/d/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(out() + "/stopped/b.txt"));
    EXPECT_FALSE(QFileInfo::exists(out() + "/stopped/c.txt"));
    EXPECT_TRUE(messages.contains(QStringLiteral("Stopping extracting due to request.")));
}

TEST_F(ZipTest, PlainEntriesBesideEncryptedOnesNeedNoPassword)
{
    const QString archive = file("mixed.zip");
    // One encrypted entry makes the whole archive count as encrypted, but the password set for it
    // must not get in the way of the plain one.
    writeRaw(archive, {{"plain.txt", "open"}, {"secret.txt", "hidden", "right"}});
    Zip zip(archive);
    EXPECT_TRUE(zip.isEncrypted());
    zip.setPassword(QStringLiteral("right"));
    EXPECT_TRUE(zip.extractAll(out(), true));
    EXPECT_EQ(readAll(out() + "/plain.txt"), "open");
    EXPECT_EQ(readAll(out() + "/secret.txt"), "hidden");
}

TEST_F(ZipTest, PasswordsNeedAWholeEntryWithMatchingCrc)
{
    const QString archive = file("pw.zip");
    {
        // The block ends the writer before the archive is read, because the file appears only once
        // the Zip that writes it is closed.
        Zip writer(archive);
        // The password has to be set before the files are added, as it is applied while their
        // entries are written.
        writer.setPassword(QStringLiteral("right"));
        testsupport::writeFile(file("small.txt").toStdString(), "small");
        testsupport::writeFile(file("large.txt").toStdString(), std::string(200000, 'L'));
        ASSERT_TRUE(writer.addFiles({file("large.txt"), file("small.txt")}));
    }
    Zip zip(archive);
    EXPECT_TRUE(zip.isEncrypted());
    EXPECT_TRUE(zip.checkPassword(QStringLiteral("right")));
    EXPECT_FALSE(zip.checkPassword(QString()));
    // A fixed seed gives the same guesses on every run, so a failure can be repeated.
    QRandomGenerator random(20);
    int accepted = 0;
    // Traditional zip encryption offers only one check byte in the entry's header. A test of that
    // byte alone would let about 2000 / 256, or 8, wrong guesses through; comparing the CRC of the
    // whole entry should leave none.
    for (int i = 0; i < 2000; ++i) {
        QString guess;
        // Lengths run from 1 to 12 and the characters from 0x21 to 0x7e, the printable ASCII range
        // without the space. A guess can therefore be the real password, which the check below
        // leaves out.
        const int length = 1 + int(random.bounded(12));
        for (int k = 0; k < length; ++k)
            guess += QChar(ushort(0x21 + random.bounded(0x5e)));
        if (guess != QLatin1String("right") && zip.checkPassword(guess))
            ++accepted;
    }
    EXPECT_EQ(accepted, 0);

    // Extraction with the right password; one without writes nothing.
    zip.setPassword(QStringLiteral("right"));
    EXPECT_TRUE(zip.extractFile(QStringLiteral("small.txt"), out(), true));
    EXPECT_EQ(readAll(out() + "/small.txt"), "small");
    Zip noPassword(archive);
    EXPECT_FALSE(noPassword.extractFile(QStringLiteral("large.txt"), out(), true));
    EXPECT_FALSE(QFileInfo::exists(out() + "/large.txt"));
}

TEST_F(ZipTest, EncryptionIsReadFromEveryEntry)
{
    const QString archive = file("mixed.zip");
    // The plain entry comes first, so looking at the first entry alone would call the archive
    // unencrypted, and testing a password on it would accept anything.
    writeRaw(archive, {{"a.txt", "plain"}, {"b.txt", "hidden", "pw"}});
    Zip zip(archive);
    EXPECT_TRUE(zip.isEncrypted());
    // Only the encrypted entry can tell a password.
    EXPECT_FALSE(zip.checkPassword(QStringLiteral("wrong")));
    EXPECT_TRUE(zip.checkPassword(QStringLiteral("pw")));

    const QString plain = file("plain.zip");
    writeRaw(plain, {{"a.txt", "plain"}});
    EXPECT_FALSE(Zip(plain).isEncrypted());
}

TEST_F(ZipTest, ExtractFileByName)
{
    const QString archive = file("a.zip");
    writeRaw(archive, {{"d/a.txt", "first"}, {"d/a.txt", "second"}, {"b.txt", "beta"}});
    viewertest::QtMessages messages;
    Zip zip(archive);
    QSignalSpy progress(&zip, &Zip::unzipProgress);
    // Of two entries with the same name the first is taken, as in extractEach.
    EXPECT_TRUE(zip.extractFile(QStringLiteral("d/a.txt"), out(), false));
    EXPECT_EQ(readAll(out() + "/d/a.txt"), "first");
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);

    // Exists and declined: nothing changes, and that is a failure.
    testsupport::writeFile((out() + "/b.txt").toStdString(), "old");
    acceptDestination = false;
    EXPECT_FALSE(zip.extractFile(QStringLiteral("b.txt"), out(), false));
    EXPECT_EQ(readAll(out() + "/b.txt"), "old");
    // True overwrites without asking: the hook still declines, yet the old contents are replaced.
    EXPECT_TRUE(zip.extractFile(QStringLiteral("b.txt"), out(), true));
    EXPECT_EQ(readAll(out() + "/b.txt"), "beta");
    // The last argument drops the entry's folders, so "d/a.txt" becomes flat/a.txt and not
    // flat/d/a.txt.
    EXPECT_TRUE(zip.extractFile(QStringLiteral("d/a.txt"), out() + "/flat", true, true));
    EXPECT_EQ(readAll(out() + "/flat/a.txt"), "first");
    EXPECT_FALSE(zip.extractFile(QStringLiteral("missing"), out(), true));
    EXPECT_TRUE(messages.contains(QStringLiteral("Did not find file in archive:")));
}

TEST_F(ZipTest, AStopRequestEndsSingleExtractionAndAdding)
{
    const QString archive = file("a.zip");
    writeRaw(archive, {{"a.txt", "alpha"}});
    viewertest::QtMessages messages;
    Zip zip(archive);
    // The request may come before any work starts, and it stays in force: extraction does not use
    // it up, so addFile below is stopped by it too.
    zip.requestStop();
    EXPECT_FALSE(zip.extractFile(QStringLiteral("a.txt"), out(), true));
    EXPECT_FALSE(QFileInfo::exists(out() + "/a.txt"));
    EXPECT_TRUE(messages.contains(QStringLiteral("Zip: Stopping extracting due to request.")));
    testsupport::writeFile(file("b.txt").toStdString(), "beta");
    EXPECT_FALSE(zip.addFile(file("b.txt")));
    EXPECT_TRUE(messages.contains(QStringLiteral("Zip: Stopping archiving due to request.")));
}

TEST_F(ZipTest, ExcludePatternSkipsMatchingEntries)
{
    const QString archive = file("a.zip");
    writeRaw(archive, {{"keep.txt", "k"}, {"skip.tmp", "s"}, {"d/also.tmp", "s"}});
    Zip zip(archive);
    // The pattern is searched for in the name, so "d/also.tmp" matches as well. Skipped entries
    // are no failure, and the folder "d" is not created just for one of them.
    EXPECT_TRUE(zip.extractAll(out(), true, QStringLiteral("\\.tmp$")));
    EXPECT_EQ(listTree(out()), QStringList{QStringLiteral("keep.txt")});
}

TEST_F(ZipTest, AddingFilesFoldersAndLinksRoundTrips)
{
    const QString src = file("src");
    QDir().mkpath(src + "/sub/deep");
    testsupport::writeFile((src + "/a.txt").toStdString(), "alpha");
    testsupport::writeFile((src + "/.hidden").toStdString(), "h");
    testsupport::writeFile((src + "/sub/deep/b.bin").toStdString(), std::string(150000, 'b'));
    // The link's text is relative, so it still points to the a.txt beside it after the tree is
    // unpacked elsewhere.
    ASSERT_TRUE(QFile::link(QStringLiteral("a.txt"), src + "/link"));

    const QString archive = file("made.zip");
    viewertest::QtMessages messages;
    {
        Zip zip(archive);
        QSignalSpy progress(&zip, &Zip::zipProgress);
        // The level 0 is reported as invalid, but the folder is added all the same. Names are made
        // of the prefix and the folder's own name, hence "top/src/...".
        ASSERT_TRUE(zip.addDirectory(src, true, QStringLiteral("top"), 0));
        EXPECT_TRUE(messages.contains(QStringLiteral("Invalid compression level")));
        EXPECT_FALSE(progress.isEmpty());
        // A file that cannot be added fails on its own; what was added before it still ends up in
        // the archive.
        EXPECT_FALSE(zip.addFile(file("missing.txt")));
        EXPECT_TRUE(zip.setMetaData(QStringLiteral("made by the test \u00e9")));
    }
    Zip zip(archive);
    QStringList names;
    for (const auto &info : zip.entries())
        names << info.name;
    // The order in which a folder is read is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{"top/src/", "top/src/.hidden", "top/src/a.txt", "top/src/link",
                                  "top/src/sub/", "top/src/sub/deep/", "top/src/sub/deep/b.bin"}));
    EXPECT_EQ(zip.metaData(), QStringLiteral("made by the test \u00e9"));
    EXPECT_FALSE(zip.isEncrypted());
    ASSERT_TRUE(zip.extractAll(out(), true));
    EXPECT_EQ(readAll(out() + "/top/src/sub/deep/b.bin").size(), 150000);
    EXPECT_EQ(QFileInfo(out() + "/top/src/link").symLinkTarget(),
              QFileInfo(out() + "/top/src/a.txt").canonicalFilePath());

    Zip flat(file("flat.zip"));
    // Without recursion the direct subfolder gets an entry, but its contents do not. The names are
    // read from the same object that added them, with no need to close it first.
    ASSERT_TRUE(flat.addDirectory(src, false));
    QStringList flatNames;
    for (const auto &info : flat.entries())
        flatNames << info.name;
    EXPECT_TRUE(flatNames.contains(QStringLiteral("src/sub/")));
    EXPECT_FALSE(flatNames.contains(QStringLiteral("src/sub/deep/")));
}

TEST_F(ZipTest, WritingReplacesTheArchiveOnlyWhenComplete)
{
    const QString archive = file("grow.zip");
    testsupport::writeFile(file("one.txt").toStdString(), "1");
    testsupport::writeFile(file("two.txt").toStdString(), "2");
    {
        Zip zip(archive);
        ASSERT_TRUE(zip.addFile(file("one.txt")));
        // Not there until closed; the old state stays readable meanwhile.
        EXPECT_FALSE(QFileInfo::exists(archive));
    }
    {
        Zip zip(archive);
        ASSERT_TRUE(zip.addFile(file("two.txt"), QStringLiteral("more")));
        // A second Zip on the same path still sees only one.txt while the first one has an
        // addition pending.
        EXPECT_EQ(Zip(archive).entries().size(), 1);
    }
    Zip zip(archive);
    QStringList names;
    for (const auto &info : zip.entries())
        names << info.name;
    // Left unsorted on purpose of the check: new entries follow the existing ones, and the folder
    // comes before the file in it.
    EXPECT_EQ(names, (QStringList{"one.txt", "more/", "more/two.txt"}));
    // Hidden files are included, so a temporary file with a leading dot would be found as well.
    EXPECT_TRUE(QDir(root()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ZipTest, CommentLimitCountsUtf8Bytes)
{
    viewertest::QtMessages messages;
    {
        Zip zip(file("c.zip"));
        EXPECT_FALSE(zip.setMetaData(QString(35000, QChar(0xe9)))); // 70 000 bytes
        EXPECT_TRUE(messages.contains(QStringLiteral("Can't store more than 65513 bytes")));
        EXPECT_FALSE(zip.setMetaData(QString(Zip::kMaxCommentBytes + 1, QLatin1Char('x'))));
        // Exactly the maximum is accepted, and the two refused attempts before it leave nothing
        // behind that would prevent this.
        ASSERT_TRUE(zip.setMetaData(QString(Zip::kMaxCommentBytes, QLatin1Char('x'))));
        testsupport::writeFile(file("f.txt").toStdString(), "f");
        // The comment is set before the file is added and must survive that step and the closing
        // of the archive.
        ASSERT_TRUE(zip.addFile(file("f.txt")));
    }
    EXPECT_EQ(Zip(file("c.zip")).metaData(), QString(Zip::kMaxCommentBytes, QLatin1Char('x')));
}

TEST_F(ZipTest, Zip64AndUnreadableArchives)
{
    // Making a Zip for a file that does not exist is no error; only the calls that read it report
    // one.
    Zip zip(file("none.zip"));
    EXPECT_TRUE(zip.isZip64Enabled());
    zip.setZip64Enabled(false);
    EXPECT_FALSE(zip.isZip64Enabled());
    viewertest::QtMessages messages;
    EXPECT_TRUE(zip.entries().isEmpty());
    EXPECT_FALSE(zip.isEncrypted());
    EXPECT_FALSE(zip.extractAll(out(), true));
    EXPECT_TRUE(messages.contains(QStringLiteral("Zip: Could not open zipfile:")));

    testsupport::writeFile(file("junk.zip").toStdString(), "PK\x03\x04 not really a zip");
    Zip junk(file("junk.zip"));
    EXPECT_TRUE(junk.entries().isEmpty());
    EXPECT_FALSE(junk.checkPassword(QStringLiteral("x")));
}

TEST(ZipEntryName, SafeNamesAndTargets)
{
    // An empty result means the name is refused. "d/../x" is refused although it would stay
    // inside. A drive counts only at the start of the cleaned name, so "./C:/x" is refused and
    // "d/C:/x" is kept.
    struct {
        const char *name;
        const char *clean;
    } const names[] = {
        {"a.txt", "a.txt"},      {"d/a.txt", "d/a.txt"}, {"./d//a.txt", "d/a.txt"}, {"d/", "d/"},
        {"../x", ""},            {"d/../x", ""},         {"/abs/x", ""},           {"C:/x", ""},
        {"c:x", ""},             {"a\\b", ""},           {"", ""},                 {"./", ""},
        {"..", ""},              {"d/..", ""},           {"a..b/c", "a..b/c"},     {"...", "..."},
        {"./C:/x", ""},          {"d/C:/x", "d/C:/x"},
    };
    for (const auto &n : names)
        EXPECT_EQ(viewer::cleanZipEntryName(QString::fromUtf8(n.name)), QString::fromUtf8(n.clean)) << n.name;
    // Built from a QChar because a C string in the table would end at the zero character.
    EXPECT_FALSE(viewer::isSafeZipEntryName(QString(QChar(0)) + "x"));

    // Targets are resolved from the link's folder: from "d/lnk", "../a.txt" is a.txt at the top,
    // while "../../a" climbs out. Pointing at the top folder itself is refused too, and so is a
    // link whose own name is unsafe.
    struct {
        const char *link;
        const char *target;
        bool safe;
    } const links[] = {
        {"lnk", "a.txt", true},      {"d/lnk", "../a.txt", true}, {"d/lnk", "../../a", false},
        {"lnk", "/etc/passwd", false}, {"lnk", ".", false},       {"lnk", "", false},
        {"d/lnk", "..", false},      {"lnk", "a\\..\\..", false}, {"../lnk", "a", false},
    };
    for (const auto &l : links)
        EXPECT_EQ(viewer::isSafeZipLinkTarget(QString::fromUtf8(l.link), QString::fromUtf8(l.target)), l.safe)
            << l.link << " -> " << l.target;
}

} // namespace

// The password question over archives as they come: one that is not an
// archive or not encrypted is not asked about; an encrypted one is asked
// until the right password comes (empty and wrong answers ask again) or
// the user gives up.
TEST(ZipPassword, AsksUntilTheRightPasswordOrTheUserGivesUp)
{
    testsupport::TempDir dir;
    const QString garbage = QString::fromStdString(dir.file("garbage.zvp"));
    testsupport::writeFile(garbage.toStdString(), std::string("PK\x05\x06 not really", 15));
    const QString plain = QString::fromStdString(dir.file("plain.zvp"));
    writeRaw(plain, {{"a.txt", "alpha"}});
    const QString locked = QString::fromStdString(dir.file("locked.zvp"));
    writeRaw(locked, {{"a.txt", "alpha", QByteArray("secret").toBase64()}});
    // An archive with nothing to ask about gives true with no question, even when it is garbage.
    // For the locked one, "", "nope" and "secret" make three questions.
    const struct {
        QString path;
        QStringList answers;  // "<cancel>" gives up
        bool ok;
        int asked;
    } cases[] = {
        {garbage, {}, true, 0},
        {plain, {}, true, 0},
        {locked, {"", "nope", "secret"}, true, 3},
        {locked, {"nope", "<cancel>"}, false, 2},
    };
    for (const auto &c : cases) {
        Zip zip(c.path);
        int asked = 0;
        const bool ok = viewer::askZipPassword(zip, nullptr, [&]() -> std::optional<QString> {
            // Past the end of the list the answer is to give up, so one question too many ends the
            // loop and shows up in the count instead of running forever.
            const QString answer = c.answers.value(asked++, QStringLiteral("<cancel>"));
            return answer == QLatin1String("<cancel>") ? std::nullopt : std::optional<QString>(answer);
        });
        EXPECT_EQ(ok, c.ok) << c.path.toStdString();
        EXPECT_EQ(asked, c.asked) << c.path.toStdString();
    }
}

// The cache library stand-in: which containers read and which are refused,
// and the cache's sharing and flushing per scene.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "support/testsupport.h"
#include "vyrcache/axfcontainer.h"
#include "vyrcache/vyrcache.h"

namespace {

// A valid container with representation 1. The cache tests later overwrite the file with
// representation 0, so that field tells which version of the file a record came from.
const std::string kCarPaint = "VYRAXF 1\nrepresentation 1\nwidth_mm 200\nheight_mm 100\nclearcoat 1\nflakes 1\n";

// Makes up a scene identity from the address of a static byte. The same n gives the same pointer
// on every call, and different n give different pointers. There is no vyrScene behind it, so it
// may serve as a key but must not be dereferenced. n must be 0 to 3; a test that needs another
// scene has to enlarge the array.
const vyrScene *sceneKey(int n)
{
    static char keys[4];
    return reinterpret_cast<const vyrScene *>(&keys[n]);
}

struct ContainerCase {
    const char *name;
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failure
// shows the case's name instead of a dump of the struct.
void PrintTo(const ContainerCase &c, std::ostream *os) { *os << c.name; }

class AxfContainerRefuses : public testing::TestWithParam<ContainerCase> {};

} // namespace

TEST(AxfContainer, ReadsTheFourPropertiesInAnyOrderAndLineEnding)
{
    vyr::axfData data;
    ASSERT_TRUE(vyr::parseAxfContainer(kCarPaint.data(), kCarPaint.size(), data));
    EXPECT_EQ(data.representation, 1);
    EXPECT_DOUBLE_EQ(data.widthMm, 200);
    EXPECT_DOUBLE_EQ(data.heightMm, 100);
    EXPECT_TRUE(data.hasClearcoat);
    EXPECT_TRUE(data.hasFlakes);

    // Differs from the first text in three ways at once: the keys are shuffled, lines end in CRLF,
    // and the last line has no line ending at all.
    const std::string shuffled = "VYRAXF 1\r\nflakes 0\r\nheight_mm 0.5\r\nrepresentation 0\r\nclearcoat 0\r\nwidth_mm 12.25";
    // The record from the first parse is reused, so both flags have to change from true to false;
    // a parser that only ever set them would fail here.
    ASSERT_TRUE(vyr::parseAxfContainer(shuffled.data(), shuffled.size(), data));
    EXPECT_EQ(data.representation, 0);
    EXPECT_DOUBLE_EQ(data.widthMm, 12.25);
    EXPECT_DOUBLE_EQ(data.heightMm, 0.5);
    EXPECT_FALSE(data.hasClearcoat);
    EXPECT_FALSE(data.hasFlakes);
}

TEST(AxfContainer, LeadingZerosReadUpToTheSizeCap)
{
    // The text is 3070 bytes long, 3000 of them zeros in front of the 2. It has to stay within
    // kAxfContainerMaxBytes, or it would be refused for its size instead of being read.
    const std::string text =
        "VYRAXF 1\nrepresentation 1\nwidth_mm " + std::string(3000, '0') + "2\nheight_mm 1\nclearcoat 0\nflakes 0\n";
    vyr::axfData data;
    ASSERT_TRUE(vyr::parseAxfContainer(text.data(), text.size(), data));
    EXPECT_DOUBLE_EQ(data.widthMm, 2);
}

TEST(AxfContainer, NumbersDoNotFollowTheLocale)
{
    const char *old = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
    // before the locale changes.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    vyr::axfData data;
    const std::string text = "VYRAXF 1\nrepresentation 0\nwidth_mm 1.5\nheight_mm 2\nclearcoat 0\nflakes 0\n";
    // The result is kept and the locale restored before anything is asserted: a failing ASSERT
    // returns at once and would leave the changed locale to the tests that follow.
    const bool read = vyr::parseAxfContainer(text.data(), text.size(), data);
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(data.widthMm, 1.5);
}

TEST_P(AxfContainerRefuses, AndKeepsTheRecord)
{
    vyr::axfData data;
    // A marker value. In the "flag 2" case a good width_mm 1 comes before the bad line, so a
    // parser that stored values as it went would leave 1 here instead of 7.
    data.widthMm = 7;
    EXPECT_FALSE(vyr::parseAxfContainer(GetParam().bytes.data(), GetParam().bytes.size(), data));
    EXPECT_EQ(data.widthMm, 7);
}

// The cases after the first few are near copies of a good container with one thing spoiled, so a
// refusal points to one rule. "binary" passes its length of 7 because the text starts with a zero
// byte, which would otherwise end it. "too long" states a width of 1 behind its zeros, which is a
// legal number, so it is the size that has to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Malformed, AxfContainerRefuses,
    testing::Values(ContainerCase{"empty", ""}, ContainerCase{"magic only", "VYRAXF 1\n"},
                    ContainerCase{"wrong magic", "VYRAXF 2\nrepresentation 1\nwidth_mm 1\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"binary", std::string("\0\1\2\3AxF", 7)},
                    ContainerCase{"representation 2", "VYRAXF 1\nrepresentation 2\nwidth_mm 1\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"missing flakes", "VYRAXF 1\nrepresentation 1\nwidth_mm 1\nheight_mm 1\nclearcoat 0\n"},
                    ContainerCase{"twice a key", "VYRAXF 1\nrepresentation 1\nrepresentation 1\nwidth_mm 1\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"unknown key", "VYRAXF 1\nrepresentation 1\nwidth_mm 1\nheight_mm 1\nclearcoat 0\nflakes 0\ncolour 1\n"},
                    ContainerCase{"empty line", "VYRAXF 1\nrepresentation 1\n\nwidth_mm 1\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"zero width", "VYRAXF 1\nrepresentation 1\nwidth_mm 0\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"negative height", "VYRAXF 1\nrepresentation 1\nwidth_mm 1\nheight_mm -1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"comma decimal", "VYRAXF 1\nrepresentation 1\nwidth_mm 1,5\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"infinite width", "VYRAXF 1\nrepresentation 1\nwidth_mm inf\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"huge width", "VYRAXF 1\nrepresentation 1\nwidth_mm 1000001\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"exponent", "VYRAXF 1\nrepresentation 1\nwidth_mm 1e3\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"trailing blank", "VYRAXF 1\nrepresentation 1 \nwidth_mm 1\nheight_mm 1\nclearcoat 0\nflakes 0\n"},
                    ContainerCase{"flag 2", "VYRAXF 1\nrepresentation 1\nwidth_mm 1\nheight_mm 1\nclearcoat 2\nflakes 0\n"},
                    ContainerCase{"too long", "VYRAXF 1\nrepresentation 1\nwidth_mm " + std::string(vyr::kAxfContainerMaxBytes, '0') +
                                                 "1\nheight_mm 1\nclearcoat 0\nflakes 0\n"}),
    testsupport::CaseName{});

TEST(AxfCache, OneFileIsOnePointerPerSceneUntilItsSceneIsFlushed)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("paint.axf");
    testsupport::writeFile(path, kCarPaint);

    // Holding this pointer to the end matters twice: it shows that a flush does not take data from
    // a holder, and it keeps the address in use, so the comparison with the reread record cannot
    // be upset by a new record landing at the same address.
    const auto first = vyr::axfLoad(sceneKey(0), path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->representation, 1);
    EXPECT_EQ(vyr::axfLoad(sceneKey(0), path.c_str()), first);
    const auto other = vyr::axfLoad(sceneKey(1), path.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first) << "each scene has its own entry";

    // While cached the file is not read again.
    testsupport::writeFile(path, "VYRAXF 1\nrepresentation 0\nwidth_mm 50\nheight_mm 50\nclearcoat 0\nflakes 0\n");
    EXPECT_EQ(vyr::axfLoad(sceneKey(0), path.c_str()), first);

    vyr::axfFlush(sceneKey(0));
    const auto reread = vyr::axfLoad(sceneKey(0), path.c_str());
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread, first);
    EXPECT_EQ(reread->representation, 0) << "the file is read again after the flush";
    EXPECT_EQ(first->representation, 1) << "a holder keeps its data";
    EXPECT_EQ(vyr::axfLoad(sceneKey(1), path.c_str()), other) << "the flush empties only its scene";
    // The cache outlives the test, so the entries of both scenes are dropped here. Each test also
    // uses scene keys of its own, which keeps their entries apart.
    vyr::axfFlush(sceneKey(0));
    vyr::axfFlush(sceneKey(1));
}

TEST(AxfCache, RefusedAndMissingFilesGiveNullAndAreNotCached)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("broken.axf");
    testsupport::writeFile(path, "VYRAXF 1\nrepresentation 7\n");
    EXPECT_EQ(vyr::axfLoad(sceneKey(2), path.c_str()), nullptr);
    EXPECT_EQ(vyr::axfLoad(sceneKey(2), dir.file("missing.axf").c_str()), nullptr);
    EXPECT_EQ(vyr::axfLoad(sceneKey(2), dir.path().c_str()), nullptr) << "a folder";
    EXPECT_EQ(vyr::axfLoad(sceneKey(2), ""), nullptr);
    EXPECT_EQ(vyr::axfLoad(sceneKey(2), nullptr), nullptr);
    // The refused path now holds a good container. If the null from the first load had been
    // cached, this load would return it again.
    testsupport::writeFile(path, kCarPaint);
    EXPECT_NE(vyr::axfLoad(sceneKey(2), path.c_str()), nullptr) << "a refusal is not remembered";
    vyr::axfFlush(sceneKey(2));
}

TEST(AxfCache, ThreadsLoadingOneFileShareOneRecord)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("paint.axf");
    testsupport::writeFile(path, kCarPaint);
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates; no lock is needed.
    std::vector<std::shared_ptr<const vyr::axfData>> got(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. Odd threads also flush
    // the volume cache while others load, which must not disturb the records being shared.
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            got[i] = vyr::axfLoad(sceneKey(3), path.c_str());
            if (i % 2)
                vyr::vdbFlush();
        });
    // All threads must be joined before the results are compared; only then are their writes
    // complete and visible here.
    for (auto &thread : threads)
        thread.join();
    for (const auto &each : got)
        EXPECT_EQ(each, got[0]);
    vyr::axfFlush(sceneKey(3));
}

TEST(VdbCache, TheFlushIsCounted)
{
    // The count belongs to the whole process, and the thread test above adds four flushes when it
    // runs first, so only the difference is checked.
    const long before = vyr::vdbFlushCount();
    vyr::vdbFlush();
    EXPECT_EQ(vyr::vdbFlushCount(), before + 1);
}

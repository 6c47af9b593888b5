/*
 * Captures what the message functions emit and compares it with the expected levels and texts.
 * Each message test opens a MessageCapture before its first vyr_ call, because the checks read
 * what the capture recorded. Verbosity and locale are varied around the calls to see which
 * messages survive and how numbers are written. The last test turns to aligned memory and string
 * copies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "vyrrender/core/vyrrender.h"

namespace {

TEST(Messages, LevelsReachTheSink)
{
    testsupport::MessageCapture capture;
    vyr_info("info %d\n", 1);
    vyr_warning("warning %s\n", "two");
    vyr_error("error\n");
    vyr_critical("critical %.1f\n", 2.5);
    EXPECT_EQ(capture.count(VYR_MSG_INFO, "info 1\n"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "warning two\n"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_ERROR, "error\n"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_CRITICAL, "critical 2.5\n"), 1);
}

TEST(Messages, LongMessagesAreWhole)
{
    testsupport::MessageCapture capture;
    // With its newline the message has 5001 characters and must arrive as one entry, so cutting or
    // splitting it fails.
    const std::string big(5000, 'x');
    vyr_info("%s\n", big.c_str());
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_EQ(capture.texts()[0], big + "\n");
}

TEST(Messages, VerbosityDropsNotesButNeverWarnings)
{
    testsupport::MessageCapture capture;
    // The setting is not tied to the capture, so the old value goes back before the check.
    const int16_t old = vyr_get_verbosity();
    vyr_set_verbosity(10);
    vyr_vnote("note\n");
    vyr_info("info\n");
    vyr_warning("warn\n");
    vyr_set_verbosity(old);
    EXPECT_EQ(capture.all(), "warn\n");
}

TEST(Messages, NumbersReadTheSameWhateverTheLocale)
{
    testsupport::DecimalCommaLocale comma;
    testsupport::MessageCapture capture;
    const std::string big(600, 'x');
    vyr_important("%s: %.2f secs\n", "car", 15.5);
    vyr_info("%s %g\n", big.c_str(), 0.25);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"car: 15.50 secs\n", big + " 0.25\n"}));
    EXPECT_EQ(vyr_format("v %g %g %g\n", 0.5, -1e-5, 1234567.0), "v 0.5 -1e-05 1.23457e+06\n");
    EXPECT_EQ(vyr_format("%s", ""), "");
    ASSERT_TRUE(comma.active()) << testsupport::DecimalCommaLocale::kMissing;
    // Shows that the comma locale was really in force; otherwise the points above would prove
    // nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 0.25);
    EXPECT_STREQ(probe, "0,25") << "the locale is still the program's outside the messages";
}

TEST(Messages, TextIsNeverAFormat)
{
    testsupport::MessageCapture capture;
    // Used as a format, %s and %n would reach for arguments that were not passed.
    vyr_message_text(VYR_MSG_INFO, "100%s done %n\n");
    vyr_message_text(VYR_MSG_INFO, nullptr);
    EXPECT_EQ(capture.texts()[0], "100%s done %n\n");
    EXPECT_EQ(capture.texts()[1], "(null)");
}

TEST(Memory, AlignedBlocks)
{
    for (size_t a : {16u, 64u, 4096u}) {
        void *p = vyr_malloc_aligned(100, a);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % a, 0u);
        vyr_free_aligned(p);
    }
    char *s = vyr_string_dup("abc");
    EXPECT_STREQ(s, "abc");
    vyr_free(s);
    EXPECT_EQ(vyr_string_dup(nullptr), nullptr);
}

} // namespace

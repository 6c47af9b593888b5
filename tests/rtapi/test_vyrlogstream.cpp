/*
 * Checks the text that a log stream and the hit printer send to the message system. A log stream
 * collects what is written to it and sends one message when it is destroyed, so the tests put it
 * in an inner block and look at the capture after that block. The hit printer is compared as one
 * complete message, including blank lines and matrix columns.
 */
#include <gtest/gtest.h>

#include <locale>

#include "rtapi/values/vyrhitprint.h"
#include "rtapi/values/vyrlogstream.h"
#include "support/testsupport.h"

namespace {

TEST(LogStream, SendsCollectedTextOnceWithFinalNewline)
{
    testsupport::MessageCapture capture;
    {
        vyr::LogStream log;
        log << "line 1\n" << 42 << " %s %d";
        // Nothing may be sent while the stream is still alive, even though a full line has been
        // written.
        EXPECT_TRUE(capture.messages().empty());
    }
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, VYR_MSG_CRITICAL);
    // The collected text is never read as a format.
    EXPECT_EQ(messages[0].text, "line 1\n42 %s %d\n");
}

TEST(LogStream, NumbersIgnoreTheGlobalLocale)
{
    // A locale whose numbers group thousands would change "12345.5".
    struct Grouping : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // Groups of three digits: under this locale 1234567 would print as 1.234.567 and 12345.5
        // as 12.345,5.
        std::string do_grouping() const override { return "\3"; }
    };
    // The global locale is changed before the log stream exists, since a standard stream picks it
    // up at construction. The locale object owns the facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    testsupport::MessageCapture capture;
    {
        vyr::LogStream log(VYR_MSG_WARNING);
        log << 12345.5 << ' ' << 1234567;
    }
    // Restored ahead of the assertions, because a failing ASSERT returns at once and would leave
    // the changed locale to later tests.
    std::locale::global(previous);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].level, VYR_MSG_WARNING);
    EXPECT_EQ(capture.messages()[0].text, "12345.5 1234567\n");
}

const char *kIdentityLines = "             1             0             0             0\n"
                             "             0             1             0             0\n"
                             "             0             0             1             0\n"
                             "             0             0             0             1\n";

TEST(HitPrint, WithoutObject)
{
    testsupport::MessageCapture capture;
    vyr_hit_print(vyrHit_record(), vyrMatrix());
    ASSERT_EQ(capture.messages().size(), 1u);
    // With no object the id in the label is 4294967295, which is -1 as an unsigned 32-bit number.
    // The matrix text already ends in a newline, so the extra one makes a blank line.
    EXPECT_EQ(capture.messages()[0].text, std::string("No hit object\nWorld to texture transform is \n"
                                                      "T_4294967295(W -> Tex) = \n")
                                              + kIdentityLines + "\n");
}

TEST(HitPrint, WithObjectTransformAndGroups)
{
    char objectName[] = "bolt", groupName[] = "body";
    vyrObject_transform transform;
    vyrObject object;
    object.name = objectName;
    object.id = 12;
    object.transform = &transform;
    vyrGroup group;
    group.name = groupName;
    group.number = 3;
    group.flags = VYR_GROUP_BODY;
    vyrHit_record hit;
    hit.object = &object;
    // The path has one group, so one group section with three matrices is expected. The body flag
    // is on this group, while the object's own parent is left unset.
    hit.path = {&group};

    testsupport::MessageCapture capture;
    vyr_hit_print(hit, vyrMatrix());
    ASSERT_EQ(capture.messages().size(), 1u);
    const std::string m = kIdentityLines;
    EXPECT_EQ(capture.messages()[0].text,
              "Hit object: bolt (Body Group)\n"
              "  local_transform = \n" + m + "  T(W -> O) = \n" + m + "\n"
              "Group: body (3) \n"
              "  input = \n" + m + "\n"
              "  local = \n" + m + "\n"
              "  full = \n" + m + "\n"
              "\n"
              "World to texture transform is \n"
              "T_12(W -> Tex) = \n" + m + "\n");
}

} // namespace

#include <gtest/gtest.h>

#include <string>

#include "vyrrender/vyrframelabel.h"

TEST(FramePattern, OnlyTheIntegerConversionIsReplaced)
{
    const struct {
        const char *pattern;
        long long number;
        const char *expected;
    } cases[] = {
        {"frame.%d.jpg", 3, "frame.3.jpg"},
        {"f%04d.png", 7, "f0007.png"},
        {"f%-3u|", 7, "f7  |"},
        {"%s%n%x%d.png", 12, "%s%n%x12.png"},  // no printf: the others stay text
        {"100%.%d", 5, "100%.5"},
        {"no_number.png", 9, "no_number.png"},
        {"%d_%d", 1, "1_%d"},
        {"trailing%", 1, "trailing%"},
        {"%99999999999d", 2, "                                                               2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyr_frame_pattern_format(c.pattern, c.number), c.expected) << c.pattern;
}

TEST(FrameLabel, StillsAnimationsAndJobs)
{
    vyrFrame_label_kind still;
    vyrFrame_label_kind animation;
    animation.animation = true;
    vyrFrame_label_kind vr = animation;
    vr.vr = true;
    vyrFrame_label_kind job = animation;
    job.job = true;
    const struct {
        const char *path;
        vyrFrame_label_kind kind;
        int frame, last;
        const char *expected;
    } cases[] = {
        {"C:\\out\\car.png", still, -1, -1, "car"},
        {"C:\\out\\frame.%d.jpg", animation, 4, 9, "frame (Animation frame 5 / 10)"},
        {"C:\\out\\frame.%d.jpg", vr, 0, 1, "frame (SolvaneVR frame 1 / 2)"},
        {"C:\\out\\frame.%d.jpg", job, 4, 9, "frame (Animation frame %u / 10)"},
        {"C:\\out\\shot%03d.jpg", animation, 1, 2, "shot002 (Animation frame 2 / 3)"},
        {"C:\\out\\%s%d", animation, 0, 0, "%s1 (Animation frame 1 / 1)"},
        {"\\.hidden", still, -1, -1, ".hidden"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vyr_frame_label(c.path, c.kind, c.frame, c.last), c.expected) << c.path;
}

// The studio drag payload: whole 4-byte big-endian ids or nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kscene/studios/studiopayload.h"

using studios::readStudioIds;
using studios::writeStudioIds;

// Runs a table of byte strings through readStudioIds and, where the read succeeds, back through
// writeStudioIds, so that each accepted payload comes out byte for byte as it went in.
TEST(StudioPayload, ReadsWholeBigEndianIdsAndRefusesTornOnes)
{
    const struct {
        const char *what;
        // Built with an explicit length, because a plain literal would end at its first zero byte.
        std::string bytes;
        bool read;
        std::vector<vyr::StudioId> ids;
    } cases[] = {
        {"nothing", "", true, {}},
        {"one id", std::string("\x00\x00\x00\x50", 4), true, {80}},
        {"two ids and a folder", std::string("\x00\x00\x00\x50\x00\x00\x01\x00\xff\xff\xff\xff", 12), true, {80, 256, -1}},
        {"the extremes", std::string("\x7f\xff\xff\xff\x80\x00\x00\x00", 8), true, {2147483647, -2147483647 - 1}},
        {"one byte", std::string("\x50", 1), false, {}},
        {"three bytes", std::string("\x00\x00\x50", 3), false, {}},
        {"an id and two bytes", std::string("\x00\x00\x00\x50\x00\x01", 6), false, {}},
        {"two ids and a byte", std::string("\x00\x00\x00\x50\x00\x00\x00\x51\x00", 9), false, {}},
    };
    for (const auto &c : cases) {
        // The leftover 99 shows up in the comparison if a read appends to the list, or if a
        // refusal leaves the old content standing.
        std::vector<vyr::StudioId> ids{99};
        EXPECT_EQ(readStudioIds(c.bytes.data(), c.bytes.size(), ids), c.read) << c.what;
        EXPECT_EQ(ids, c.ids) << c.what;
        if (c.read) {
            EXPECT_EQ(writeStudioIds(ids), c.bytes) << c.what;
        }
    }
    std::vector<vyr::StudioId> ids{1};
    // The list must come back empty here too, although it held an id before.
    EXPECT_FALSE(readStudioIds(nullptr, 4, ids)) << "no bytes where four are claimed";
    EXPECT_TRUE(ids.empty());
}

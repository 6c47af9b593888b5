// The script render options over the engine's options record: every key
// reads back what it wrote, flags that mean a field's opposite, integer
// clamping, refused values and the region.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "rtapi/api/vyrrt_option_table.h"
#include "rtapi/api/vyrrt_render_options.h"

namespace {

TEST(VyrOptionTable, EveryKeyReadsBackWhatItWrote)
{
    // insert().second is false for a key that is already in the set, so a key listed twice fails
    // here.
    std::set<std::string> seen;
    for (const vyrRT_option_key &key : vyrRT_option_keys()) {
        EXPECT_TRUE(seen.insert(key.key).second) << key.key;
        vyrRT_render_options options;
        // The value suits the kind: 1 for a flag, a whole number for an integer, 2 for the rest.
        // None is 0, so the later write of 0.0 has to change what is read back.
        const double value = key.kind == vyrRT_option_kind::flag ? 1.0 : key.kind == vyrRT_option_kind::integer ? 7.0 : 2.0;
        ASSERT_TRUE(vyrRT_option_write(options, key.key, value)) << key.key;
        double back = -1;
        ASSERT_TRUE(vyrRT_option_read(options, key.key, back)) << key.key;
        EXPECT_EQ(back, value) << key.key;
        ASSERT_TRUE(vyrRT_option_write(options, key.key, 0.0)) << key.key;
        ASSERT_TRUE(vyrRT_option_read(options, key.key, back));
        EXPECT_EQ(back, 0.0) << key.key;
    }
    EXPECT_EQ(seen.size(), 31u) << "33 keys less region and send_to_network";
    EXPECT_EQ(seen.count("region"), 0u);
    EXPECT_EQ(seen.count("send_to_network"), 0u);
}

TEST(VyrOptionTable, FieldsAndConversions)
{
    vyrRT_render_options options;
    // The fraction is cut off, not rounded: 64.9 is stored as 64.
    ASSERT_TRUE(vyrRT_option_write(options, "advanced_samples", 64.9));
    EXPECT_EQ(options.samples, 64);
    // 1e20 does not fit an int32_t, and a plain cast of it would be undefined behaviour, so the
    // largest int32_t is expected.
    ASSERT_TRUE(vyrRT_option_write(options, "engine_threads", 1e20));
    EXPECT_EQ(options.render_threads, std::numeric_limits<int32_t>::max());
    // The key says the cache is on while the field says it is off, so writing 0 must store true.
    ASSERT_TRUE(vyrRT_option_write(options, "engine_global_illumination_cache", 0.0));
    EXPECT_TRUE(options.no_gi_cache) << "the cache switched off";
    ASSERT_TRUE(vyrRT_option_write(options, "progressive_max_time", 2.5));
    EXPECT_FLOAT_EQ(options.max_render_time, 2.5f);
    ASSERT_TRUE(vyrRT_option_write(options, "output_direct_lighting_pass", 1.0));
    EXPECT_TRUE(options.lighting_pass);
    // A NaN is refused, and the 64 written earlier must still be there.
    EXPECT_FALSE(vyrRT_option_write(options, "advanced_samples", std::nan("")));
    EXPECT_EQ(options.samples, 64);
    double value = 0;
    EXPECT_FALSE(vyrRT_option_write(options, "region", 1.0));
    EXPECT_FALSE(vyrRT_option_read(options, "no_such_key", value));
    EXPECT_FALSE(vyrRT_option_read(options, nullptr, value));
}

TEST(VyrOptionTable, TheRegion)
{
    vyrRT_render_options options;
    int32_t region[4] = {0, 0, 0, 0};
    EXPECT_FALSE(vyrRT_option_region_get(options, region));
    const int32_t set[4] = {10, 20, 110, 220};
    ASSERT_TRUE(vyrRT_option_region_set(options, set));
    ASSERT_TRUE(vyrRT_option_region_get(options, region));
    EXPECT_EQ(region[2], 110);
    EXPECT_EQ(options.region_ey, 220);
    // Start and end x are both 10, so this region has no width and is refused.
    const int32_t empty[4] = {10, 20, 10, 220};
    EXPECT_FALSE(vyrRT_option_region_set(options, empty));
    EXPECT_EQ(options.region_ex, 110) << "a refused region leaves the record";
    // A null region is accepted: it switches region rendering off.
    ASSERT_TRUE(vyrRT_option_region_set(options, nullptr));
    EXPECT_FALSE(options.region_rendering);
}

} // namespace

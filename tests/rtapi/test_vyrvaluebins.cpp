/*
 * Checks a histogram with bins of equal width, and the fixed table of noise values. The bin tests
 * initialise a record, then often write its counts directly, so that peaks and clearing are tested
 * without adding samples.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "rtapi/values/vyrnoise.h"
#include "rtapi/values/vyrvaluebins.h"

namespace {

TEST(ValueBins, RangeFromEitherBoundOrder)
{
    vyr_value_bins bins;
    // The bounds are swapped on purpose. The width is 10 / 4 = 2.5, so bin 1 runs from 2.5 up to
    // but not including 5.
    vyr_value_bins_init(bins, 10, 0, 4);
    EXPECT_EQ(bins.min, 0);
    EXPECT_EQ(bins.max, 10);
    EXPECT_EQ(bins.width, 2.5);
    EXPECT_EQ(bins.counts.size(), 4u);
    vyrRange r;
    vyr_value_bins_range(bins, r, 1);
    EXPECT_EQ(r, vyrRange(2.5, 5));
    EXPECT_EQ(vyr_value_bins_centre(bins, 1), 3.75);
    std::ostringstream s;
    vyr_value_bins_print_range(s, r);
    EXPECT_EQ(s.str(), "[2.5, 5[");
}

TEST(ValueBins, AtLeastOneBin)
{
    for (int32_t n : {0, 1, -3}) {
        vyr_value_bins bins;
        vyr_value_bins_init(bins, 0, 1, n);
        EXPECT_EQ(bins.counts.size(), 1u) << n;
        EXPECT_EQ(bins.width, 1.0);
    }
}

TEST(ValueBins, Peaks)
{
    vyr_value_bins bins;
    vyr_value_bins_init(bins, 0, 5, 5);
    EXPECT_EQ(vyr_value_bins_peak(bins), 0);
    // Bins 0 and 4 tie at 9 and the lower index wins. The inner peak leaves out both end bins, and
    // of the two 3s it again takes the first, bin 2.
    bins.counts = {9, 1, 3, 3, 9};
    bins.total = 25;
    EXPECT_EQ(vyr_value_bins_peak(bins), 0);
    EXPECT_EQ(vyr_value_bins_inner_peak(bins), 2);
    bins.counts = {1, 2, 7};
    EXPECT_EQ(vyr_value_bins_peak(bins), 2);
    EXPECT_EQ(vyr_value_bins_inner_peak(bins), 1);
    // Two bins leave no inner one, so the answer is 0.
    bins.counts = {1, 7};
    EXPECT_EQ(vyr_value_bins_inner_peak(bins), 0);

    vyr_value_bins_clear(bins);
    EXPECT_EQ(bins.total, 0);
    // Clearing zeroes the counts but keeps the number of bins.
    EXPECT_EQ(bins.counts, (std::vector<int32_t>{0, 0}));

    vyr_value_bins empty;
    // A total without any bins must still give 0 and not read a count.
    empty.total = 3;
    EXPECT_EQ(vyr_value_bins_peak(empty), 0);
}

TEST(NoiseTable, StartsWithTheKnownValuesAndStaysInRange)
{
    const float *t = vyr_noise_table();
    EXPECT_EQ(t, vyr_noise_table());
    EXPECT_EQ(t[0], 0.9148499f);
    EXPECT_EQ(t[1], 0.7605234f);
    EXPECT_EQ(t[2], 0.4003838f);
    EXPECT_EQ(t[3], 0.9663855f);
    double sum = 0;
    for (size_t i = 0; i < kVyrNoiseTableSize; ++i) {
        ASSERT_GE(t[i], 0.f);
        ASSERT_LT(t[i], 1.f);
        sum += t[i];
    }
    // Values spread evenly over 0 to 1 average about 0.5.
    EXPECT_NEAR(sum / kVyrNoiseTableSize, 0.5, 0.02);
}

} // namespace

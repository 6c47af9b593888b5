/*
 * Keeps the range of a histogram and answers questions about its bins. Initialising sizes the
 * counts and then derives the bin width from the range; the bounds and centres are computed from
 * min and width on demand. The peak searches read the counts and use the total to recognise an
 * empty histogram, so the two must be kept in step.
 */
#include "rtapi/values/vyrvaluebins.h"

#include <algorithm>

namespace {

// Index of the first largest count in [first, last).
int64_t firstPeak(const std::vector<int32_t> &counts, size_t first, size_t last)
{
    // The index is relative to the whole vector, not to first. Ties go to the lowest bin: counts
    // 2, 7, 7, 1 give 1.
    const auto begin = counts.begin() + std::ptrdiff_t(first);
    return int64_t(std::max_element(begin, counts.begin() + std::ptrdiff_t(last)) - counts.begin());
}

} // namespace

vyr_value_bins &vyr_value_bins_init(vyr_value_bins &bins, double a, double b, int32_t count)
{
    // Sized before the range is set, because the width depends on the number of bins.
    bins.counts.assign(size_t(std::max(count, 1)), 0);
    bins.total = 0;
    vyr_value_bins_set_range(bins, a, b);
    return bins;
}

void vyr_value_bins_set_range(vyr_value_bins &bins, double a, double b)
{
    // Counts are left as they are. Bounds 10 and 0 with 5 bins give min 0, max 10 and width 2, so
    // bin 1 spans 2 to 4 with centre 3.
    bins.min = std::min(a, b);
    bins.max = std::max(a, b);
    // No bins yet: treat as one, so that the width stays finite.
    const size_t n = std::max<size_t>(bins.counts.size(), 1);
    bins.width = (bins.max - bins.min) / double(n);
}

void vyr_value_bins_clear(vyr_value_bins &bins)
{
    std::fill(bins.counts.begin(), bins.counts.end(), 0);
    bins.total = 0;
}

vyrRange &vyr_value_bins_range(const vyr_value_bins &bins, vyrRange &out, int32_t i)
{
    out.first = bins.min + i * bins.width;
    out.second = out.first + bins.width;
    return out;
}

double vyr_value_bins_centre(const vyr_value_bins &bins, int32_t i)
{
    return bins.min + (i + 0.5) * bins.width;
}

int64_t vyr_value_bins_peak(const vyr_value_bins &bins)
{
    if (bins.counts.empty() || bins.total == 0)
        return 0;
    return firstPeak(bins.counts, 0, bins.counts.size());
}

int64_t vyr_value_bins_inner_peak(const vyr_value_bins &bins)
{
    if (bins.counts.size() < 3 || bins.total == 0)
        return 0;
    return firstPeak(bins.counts, 1, bins.counts.size() - 1);
}

std::ostream &vyr_value_bins_print_range(std::ostream &s, const vyrRange &r)
{
    return s << '[' << r.first << ", " << r.second << '[';
}

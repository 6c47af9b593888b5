// A histogram of values in equal-width bins over [min, max). The caller
// adds values by incrementing a bin's count and the total.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

struct vyr_value_bins {
    double min = 0;
    double max = 0;
    double width = 0;
    std::vector<int32_t> counts;
    int32_t total = 0;
};

using vyrRange = std::pair<double, double>;

// At least one bin, all empty; the bounds in either order.
vyr_value_bins &vyr_value_bins_init(vyr_value_bins &bins, double a, double b, int32_t count);
void vyr_value_bins_set_range(vyr_value_bins &bins, double a, double b);
void vyr_value_bins_clear(vyr_value_bins &bins);
// Lower and upper bound of bin i.
vyrRange &vyr_value_bins_range(const vyr_value_bins &bins, vyrRange &out, int32_t i);
double vyr_value_bins_centre(const vyr_value_bins &bins, int32_t i);
// First fullest bin; 0 when empty.
int64_t vyr_value_bins_peak(const vyr_value_bins &bins);
// First fullest bin other than the first and the last; 0 when there are
// fewer than three bins or no values.
int64_t vyr_value_bins_inner_peak(const vyr_value_bins &bins);
// "[lower, upper[".
std::ostream &vyr_value_bins_print_range(std::ostream &s, const vyrRange &r);

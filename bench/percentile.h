#pragma once
// Percentiles of measured times, for the benchmarks whose tail matters as much as their mean.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vornalis::bench {

// The value below which the share `fraction` of the values lie (the nearest lower rank); 0 for none.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::size_t(double(values.size() - 1) * fraction)];
}

// The 95th percentile, in the form the benchmark library takes for a statistic over repetitions.
inline double percentile95(const std::vector<double>& values) { return percentile(values, 0.95); }

} // namespace vornalis::bench

#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarvo::bench {

/// The value at `rank` (0.5 the median, 0.99 the 99th percentile) of the first `n` values, the
/// lower one where the rank falls between two; -1 when there are none.
inline double percentile(std::vector<double> values, std::size_t n, double rank)
{
    if (n == 0)
        return -1;
    values.resize(n);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank * static_cast<double>(n - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace tarvo::bench

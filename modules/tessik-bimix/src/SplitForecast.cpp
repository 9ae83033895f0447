/*
 * Runs two-centre passes over an evenly spaced sample, recording the split before each, and scales
 * sample counts up to estimate the whole data.
 */
#include "tessik/bimix/details/SplitForecast.hpp"

#include <algorithm>

#include "tessik/bimix/details/GroupPass.hpp"

namespace tessik::bimix::details {

SplitForecast::SplitForecast(std::span<const double> data, double smallest, double largest, std::size_t passes)
    : every(std::max<std::size_t>(1, data.size() / kSampleSize)) {
    sample.reserve(data.size() / every + 1);
    for (std::size_t i = 0; i < data.size(); i += every) sample.push_back(data[i]);
    double c1 = smallest, c2 = largest;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        // Halving first keeps the sum of two huge centres from overflowing.
        splits.push_back(c1 / 2 + c2 / 2);
        const GroupTotals totals = groupPass(sample, c1, c2);
        // An empty group keeps its centre, avoiding 0/0.
        if (totals.count1 > 0) c1 = totals.sum1 / static_cast<double>(totals.count1);
        if (totals.count2 > 0) c2 = totals.sum2 / static_cast<double>(totals.count2);
    }
}

std::size_t SplitForecast::valuesBetween(double from, double to) const {
    const auto inside = std::count_if(sample.begin(), sample.end(), [&](double x) { return x >= from && x < to; });
    // With a stride of 3, 10 sampled values inside give 30.
    return static_cast<std::size_t>(inside) * every;
}

}  // namespace tessik::bimix::details

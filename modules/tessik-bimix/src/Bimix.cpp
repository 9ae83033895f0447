#include "tessik/bimix/Bimix.hpp"

#include <utility>

#include "tessik/bimix/details/GroupPass.hpp"

namespace tessik::bimix {
namespace {

// The first smallest and first largest value, as a scan with `<` and `>` finds them
// (so a leading NaN stays, and of 0.0 and -0.0 the earlier one wins).
std::pair<double, double> extremes(std::span<const double> data) {
    double smallest = data.front();
    double largest = data.front();
    for (const double x : data) {
        if (x < smallest) smallest = x;
        if (x > largest) largest = x;
    }
    return {smallest, largest};
}

}  // namespace

Bimix::Bimix(std::int32_t max_iterations) : max_iterations(max_iterations) {}

BimixResult Bimix::fit(std::span<const double> data, const std::function<void()>& checkInterrupt) const {
    if (data.empty()) return {};
    auto [c1, c2] = extremes(data);
    std::size_t sinceCheck = 0;
    for (std::int32_t pass = 0; pass < max_iterations; ++pass) {
        sinceCheck += data.size();
        if (checkInterrupt && sinceCheck >= kValuesPerCheck) {
            sinceCheck = 0;
            checkInterrupt();
        }
        const details::GroupTotals totals = details::groupPass(data, c1, c2);
        // An empty group keeps its centre.
        if (totals.count1 > 0) c1 = totals.sum1 / static_cast<double>(totals.count1);
        if (totals.count2 > 0) c2 = totals.sum2 / static_cast<double>(totals.count2);
    }
    if (c1 > c2) return {c2, c1};
    return {c1, c2};
}

}  // namespace tessik::bimix

#pragma once
// A pass that settles each value's group exactly (when the bounds make it certain) but
// sums the lower group in any order: enough to bound the next centres, at the speed of
// reading the data rather than of one addition after another. Finite data only.

#include <cstddef>
#include <span>

#include "tessik/bimix/details/CentreBounds.hpp"

namespace tessik::bimix::details {

struct ApproximateTotals {
    double sum1 = 0.0;  // the lower group's values, added in any order
    std::size_t count1 = 0;
    std::size_t uncertain = 0;  // values whose group the bounds leave open
    double sum2 = 0.0;          // the upper group's values, added in any order
};

void addApproximateTotals(std::span<const double> chunk, const Split& start, ApproximateTotals& totals);

}  // namespace tessik::bimix::details

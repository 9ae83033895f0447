#pragma once
// One refinement pass of Bimix, exactly: which group each value joins and each group's
// total, its values added in data order. Runs over the data chunk by chunk; each chunk
// continues the totals of the chunks before it.

#include <cstddef>
#include <span>

#include "tessik/bimix/details/CentreBounds.hpp"

namespace tessik::bimix::details {

struct GroupTotals {
    double sum1 = 0.0;  // lower group, its values added in data order from 0.0
    double sum2 = 0.0;  // upper group, likewise
    std::size_t count1 = 0;
    std::size_t count2 = 0;
    std::size_t uncertain = 0;  // values whose group the bounds leave open (never with exact bounds)
};

// A value joins the lower group when |x - c2| > |x - c1|; ties and NaN join the upper group.
// With inexact bounds the totals hold only when no value is uncertain.
void addGroupTotals(std::span<const double> chunk, const Split& start, GroupTotals& totals);

// The pass over all of `data` with exact centres.
GroupTotals groupPass(std::span<const double> data, double c1, double c2);

}  // namespace tessik::bimix::details

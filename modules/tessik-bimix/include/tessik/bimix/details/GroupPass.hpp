#pragma once
// One refinement pass of Bimix: which group each value joins and each group's total.

#include <cstddef>
#include <span>

namespace tessik::bimix::details {

struct GroupTotals {
    double sum1 = 0.0;  // lower group, its values added in data order from 0.0
    double sum2 = 0.0;  // upper group, likewise
    std::size_t count1 = 0;
    std::size_t count2 = 0;
};

// A value joins the lower group when |x - c2| > |x - c1|; ties and NaN join the upper group.
GroupTotals groupPass(std::span<const double> data, double c1, double c2);

}  // namespace tessik::bimix::details

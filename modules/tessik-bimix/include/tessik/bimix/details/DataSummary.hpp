#pragma once
// What fit needs to know of the data before its passes, gathered in one reading.

#include <cstddef>
#include <span>

namespace tessik::bimix::details {

struct DataSummary {
    // The first smallest and first largest value, as a scan with `<` and `>` finds them
    // (so a leading NaN stays, and of 0.0 and -0.0 the earlier one wins).
    double smallest;
    double largest;
    bool finite = true;          // no NaN and no infinity
    double magnitudeSum = 0.0;   // of |x|, in any order
};

// `summary` starts as {first value, first value}; each chunk continues it.
void addToSummary(std::span<const double> chunk, DataSummary& summary);

}  // namespace tessik::bimix::details

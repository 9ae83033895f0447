#pragma once
// What is known of the two centres at the start of a pass: each lies in a closed interval.
// Exact centres are intervals of one point. A value's group is certain when every pair of
// centres in the intervals puts it in the same group; the pass then groups it exactly as
// the exact centres would, without knowing them.

#include <cstddef>

namespace tessik::bimix::details {

struct CentreBounds {
    double lo1, hi1;  // lower centre
    double lo2, hi2;  // upper centre
    bool exact;       // lo == hi for both, and those are the centres (NaN and infinities included)

    static CentreBounds at(double c1, double c2) { return {c1, c1, c2, c2, true}; }
};

// Three comparisons that settle the group of nearly every value: with the lower centre's
// bounds wholly below the upper's, a value in [lowerFrom, lowerBelow) is certainly lower
// and one from upperFrom on certainly upper. Values outside both ranges (near the
// boundary, or so far below that the distances lose their difference in rounding) are
// left to the full test. `usable` is false when the bounds allow no such ranges.
struct Thresholds {
    bool usable = false;
    double lowerFrom = 0.0, lowerBelow = 0.0, upperFrom = 0.0;
};
Thresholds thresholds(const CentreBounds& bounds);

// The bounds a pass starts from, with their thresholds.
struct Split {
    CentreBounds bounds;
    Thresholds fast;
    explicit Split(const CentreBounds& b) : bounds(b), fast(thresholds(b)) {}
};

// Bounds of the mean sum / count that the pass computes in data order, from a sum of the
// same values taken in any order. Any order of adding `terms` values errs by at most
// about terms * 2^-53 * magnitudeSum (the sum of their magnitudes) from the exact total,
// so the two orders differ by at most twice that; the margin is wider still, to cover the
// rounding of the bound itself.
struct MeanBounds {
    double lo, hi;
};
MeanBounds meanBounds(double anyOrderSum, std::size_t count, double magnitudeSum, std::size_t terms);

}  // namespace tessik::bimix::details

#pragma once
// The values near the split, kept aside in one reading, with the count and any-order sum
// of those below them. While the bounds settle every value outside the window (all below
// it lower, all above it upper), a pass from those bounds needs only the window's values:
// the passes before the last read a small part of the data instead of all of it.
#include <cstddef>
#include <span>
#include <vector>

#include "tessik/bimix/details/ApproximatePass.hpp"
#include "tessik/bimix/details/CentreBounds.hpp"

namespace tessik::bimix::details {

struct SplitWindow {
    double from = 0.0, to = 0.0;  // the window is [from, to)
    std::vector<double> inside;   // its values, in data order
    double sumBelow = 0.0;        // of the values below `from`, in any order
    std::size_t countBelow = 0;
    double sumAbove = 0.0;        // of the values from `to` on, in any order
};

// Continues `window` (whose bounds are set) with the values of `chunk`.
void addToWindow(std::span<const double> chunk, SplitWindow& window);

// The same, and in the same reading continues `totals` with a pass from `split` over the
// chunk, as addApproximateTotals would. For a split whose thresholds settle every value of
// the chunk alone: usable, from exact centres (so that lowerBelow is upperFrom), and with
// lowerFrom at or below the chunk's values.
void addToWindow(std::span<const double> chunk, SplitWindow& window, const Split& split, ApproximateTotals& totals);

// Moves the window's bounds inwards to [from, to) (each only inwards), from its own
// values: those now below or above join the sums below or above.
void narrowWindow(SplitWindow& window, double from, double to);

// Whether the thresholds of `split` settle every value outside a window [from, to), for
// data whose smallest value is `smallest`.
bool settlesOutside(double from, double to, const Split& split, double smallest);
inline bool settlesOutside(const SplitWindow& window, const Split& split, double smallest) {
    return settlesOutside(window.from, window.to, split, smallest);
}

}  // namespace tessik::bimix::details

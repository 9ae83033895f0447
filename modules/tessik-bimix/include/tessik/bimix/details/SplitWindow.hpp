#pragma once
// The values near the split, kept aside in one reading, with the count and any-order sum
// of those below them. While the bounds settle every value outside the window (all below
// it lower, all above it upper), a pass from those bounds needs only the window's values:
// the passes before the last read a small part of the data instead of all of it.
#include <cstddef>
#include <span>
#include <vector>

#include "tessik/bimix/details/CentreBounds.hpp"

namespace tessik::bimix::details {

struct SplitWindow {
    double from = 0.0, to = 0.0;  // the window is [from, to)
    std::vector<double> inside;   // its values, in data order
    double sumBelow = 0.0;        // of the values below `from`, in any order
    std::size_t countBelow = 0;
};

// Continues `window` (whose bounds are set) with the values of `chunk`.
void addToWindow(std::span<const double> chunk, SplitWindow& window);

// Whether the thresholds of `split` settle every value outside `window`, for data whose
// smallest value is `smallest`.
bool settlesOutside(const SplitWindow& window, const Split& split, double smallest);

}  // namespace tessik::bimix::details

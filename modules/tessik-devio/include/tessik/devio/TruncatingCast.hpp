#pragma once
// Float to integer, truncated toward zero. A plain cast is undefined for values outside
// the target's range, and device readings or commands may be anything a caller passes.

#include <cmath>
#include <concepts>
#include <limits>

namespace tessik::devio {

// Out-of-range values saturate at the target's limits; NaN becomes 0.
template <std::integral Int>
    requires(sizeof(Int) <= 4)
Int truncateToInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Both limits of every integer type up to 32 bits are exact in a double.
    const double truncated = std::trunc(static_cast<double>(value));
    if (truncated <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    if (truncated >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(truncated);
}

}  // namespace tessik::devio

#pragma once
// One-dimensional two-means: splits numbers into a lower and an upper group and
// reports the group centres after a fixed number of refinement passes.

#include <cstdint>
#include <span>

#include "tessik/bimix/BimixResult.hpp"

namespace tessik::bimix {

class Bimix {
public:
    // Zero or a negative count makes no pass: fit then reports the smallest and largest value.
    explicit Bimix(std::int32_t max_iterations = 10);

    // Starts from the smallest and largest value and makes exactly max_iterations passes
    // (no early stop). Empty data gives (0.0, 0.0). Keeps no state between calls.
    BimixResult fit(std::span<const double> data) const;

private:
    std::int32_t max_iterations;
};

}  // namespace tessik::bimix

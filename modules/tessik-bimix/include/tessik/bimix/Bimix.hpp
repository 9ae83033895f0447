#pragma once
// One-dimensional two-means: splits numbers into a lower and an upper group and
// reports the group centres after a fixed number of refinement passes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "tessik/bimix/BimixResult.hpp"

namespace tessik::bimix {

class Bimix {
public:
    // Zero or a negative count makes no pass: fit then reports the smallest and largest value.
    explicit Bimix(std::int32_t max_iterations = 10);

    // Values a fit goes through between two calls of its interruption check.
    static constexpr std::size_t kValuesPerCheck = std::size_t{1} << 22;

    // Starts from the smallest and largest value and gives the centres of exactly
    // max_iterations passes; once a pass leaves both centres bit for bit as they were,
    // every later pass would too, so none is made. Empty data gives (0.0, 0.0). Keeps no
    // state between calls.
    // `checkInterrupt`, when given, is called between passes once every kValuesPerCheck
    // values or so; an exception from it ends the fit.
    BimixResult fit(std::span<const double> data, const std::function<void()>& checkInterrupt = {}) const;

private:
    std::int32_t max_iterations;
};

}  // namespace tessik::bimix

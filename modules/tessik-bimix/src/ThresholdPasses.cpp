#include "tessik/bimix/details/ThresholdPasses.hpp"

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

static_assert(kThresholdPasses == 4);

// Branch-free, as GroupPass. The passes' lower sums lie side by side in one vector, their
// upper sums in another: two chains of additions, each one addition a value for all four
// passes, each value adding itself to its own group's sum and +0.0 to the other's (which
// leaves a sum that started at +0.0 as it is).
TESSIK_BIMIX_INLINE void thresholdChunk(std::span<const double> chunk, ThresholdTotals& passes) {
    Lanes<4> thresholds, lower, upper;
    for (std::size_t pass = 0; pass < kThresholdPasses; ++pass) {
        thresholds[pass] = passes.thresholds[pass];
        lower[pass] = passes.totals[pass].sum1;
        upper[pass] = passes.totals[pass].sum2;
    }
    LaneMask<4> lowerCounts{};
    for (const double value : chunk) {
        const Lanes<4> x = splat<4>(value);
        const LaneMask<4> below = x < thresholds;
        lower += select<4>(x, below);
        upper += select<4>(x, ~below);
        lowerCounts -= below;
    }
    for (std::size_t pass = 0; pass < kThresholdPasses; ++pass) {
        GroupTotals& totals = passes.totals[pass];
        totals.sum1 = lower[pass];
        totals.sum2 = upper[pass];
        totals.count1 += static_cast<std::size_t>(lowerCounts[pass]);
        totals.count2 += chunk.size() - static_cast<std::size_t>(lowerCounts[pass]);
    }
}

}  // namespace

void addThresholdTotals(std::span<const double> chunk, ThresholdTotals& passes) {
    callWidest<thresholdChunk, thresholdChunk>(chunk, passes);
}

}  // namespace tessik::bimix::details

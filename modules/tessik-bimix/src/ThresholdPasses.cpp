#include "tessik/bimix/details/ThresholdPasses.hpp"

#include <algorithm>
#include <utility>

#include "InOrderSums.hpp"
#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

static_assert(kThresholdPasses == 4);
using Passes = Lanes<4>;  // a lane for each pass
using PassMask = LaneMask<4>;

// The passes' lower sums lie side by side in one vector, their upper sums in another, so
// that each is one chain of additions for all four passes. A value below every threshold
// is lower for every pass, one from every threshold on upper for every pass; the few in
// between go to both lists, and each pass's lane takes them where its own threshold puts
// them.
template <std::size_t N>
struct ThresholdLists {
    Passes thresholds;
    double lowest, highest;
    LaneMask<N> belowAll{};
    PassMask inBetween{};  // of the values between the thresholds, those below each
    bool mixed = false;    // whether the block holds any

    TESSIK_BIMIX_INLINE LaneGroups<N> lists(Lanes<N> x) {
        const LaneMask<N> lower = x < highest, upper = x >= lowest;
        const LaneMask<N> below = ~upper;
        belowAll -= below;
        if (laneBits<N>(lower & upper) != 0) {  // rare: the thresholds lie close together
            mixed = true;
            for (std::size_t lane = 0; lane < N; ++lane) {
                if (lower[lane] && upper[lane]) inBetween -= splat<4>(x[lane]) < thresholds;
            }
        }
        return {lower, upper};
    }
    TESSIK_BIMIX_INLINE bool takeMixed() { return std::exchange(mixed, false); }
    // Without values between the thresholds, every value of a list goes to every pass's sum.
    template <bool Mixed>
    TESSIK_BIMIX_INLINE void addLower(Passes& sums, double x) const {
        const Passes lanes = splat<4>(x);
        sums += Mixed ? select<4>(lanes, lanes < thresholds) : lanes;
    }
    template <bool Mixed>
    TESSIK_BIMIX_INLINE void addUpper(Passes& sums, double x) const {
        const Passes lanes = splat<4>(x);
        sums += Mixed ? select<4>(lanes, ~(lanes < thresholds)) : lanes;
    }
};

template <std::size_t N>
TESSIK_BIMIX_INLINE void thresholdChunk(std::span<const double> chunk, ThresholdTotals& passes) {
    ThresholdLists<N> lists{};
    Passes lower, upper;
    for (std::size_t pass = 0; pass < kThresholdPasses; ++pass) {
        lists.thresholds[pass] = passes.thresholds[pass];
        lower[pass] = passes.totals[pass].sum1;
        upper[pass] = passes.totals[pass].sum2;
    }
    lists.lowest = *std::min_element(passes.thresholds.begin(), passes.thresholds.end());
    lists.highest = *std::max_element(passes.thresholds.begin(), passes.thresholds.end());
    const std::size_t whole = chunk.size() / N * N;
    addInOrder<N>(chunk.data(), whole, lists, lower, upper);
    PassMask lowerCounts = lists.inBetween + laneTotal<N>(lists.belowAll);
    for (std::size_t i = whole; i < chunk.size(); ++i) {  // the last few
        lists.template addLower<true>(lower, chunk[i]);
        lists.template addUpper<true>(upper, chunk[i]);
        lowerCounts -= splat<4>(chunk[i]) < lists.thresholds;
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
    callWidest<thresholdChunk<4>, thresholdChunk<2>>(chunk, passes);
}

}  // namespace tessik::bimix::details

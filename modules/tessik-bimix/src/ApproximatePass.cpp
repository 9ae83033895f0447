#include "tessik/bimix/details/ApproximatePass.hpp"

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// No chain of additions: each lane keeps its own sum, and no value waits for another.
template <std::size_t N, bool Fast>
TESSIK_BIMIX_INLINE ApproximateTotals approximate(std::span<const double> chunk, const Split& split) {
    Lanes<N> sums{}, upperSums{};
    LaneMask<N> lowerCounts{}, uncertainCounts{};
    std::size_t i = 0;
    for (; i + N <= chunk.size(); i += N) {
        const Lanes<N> x = loadLanes<N>(chunk.data() + i);
        const LaneGroups<N> groups = groupsOf<N, Fast>(x, split);
        sums += select<N>(x, groups.lower);
        upperSums += select<N>(x, groups.upper);
        lowerCounts -= groups.lower;
        uncertainCounts -= ~(groups.lower | groups.upper);
    }
    ApproximateTotals totals;
    for (; i < chunk.size(); ++i) {  // the last few, one lane of a vector each
        const LaneGroups<N> groups = groupsOf<N, Fast>(splat<N>(chunk[i]), split);
        totals.sum1 += groups.lower[0] ? chunk[i] : 0.0;
        totals.sum2 += groups.upper[0] ? chunk[i] : 0.0;
        totals.count1 += groups.lower[0] != 0;
        totals.uncertain += !groups.lower[0] && !groups.upper[0];
    }
    for (std::size_t lane = 0; lane < N; ++lane) {
        totals.sum1 += sums[lane];
        totals.sum2 += upperSums[lane];
    }
    totals.count1 += static_cast<std::size_t>(laneTotal<N>(lowerCounts));
    totals.uncertain += static_cast<std::size_t>(laneTotal<N>(uncertainCounts));
    return totals;
}

// The thresholds first; a chunk where they leave a value open is read again with the full test.
template <std::size_t N>
TESSIK_BIMIX_INLINE void approximateChunk(std::span<const double> chunk, const Split& split, ApproximateTotals& totals) {
    ApproximateTotals part;
    if (split.fast.usable) {
        part = approximate<N, true>(chunk, split);
    }
    if (!split.fast.usable || part.uncertain > 0) {
        part = approximate<N, false>(chunk, split);
    }
    totals.sum1 += part.sum1;
    totals.sum2 += part.sum2;
    totals.count1 += part.count1;
    totals.uncertain += part.uncertain;
}

}  // namespace

void addApproximateTotals(std::span<const double> chunk, const Split& split, ApproximateTotals& totals) {
    callWidest<approximateChunk<4>, approximateChunk<2>>(chunk, split, totals);
}

}  // namespace tessik::bimix::details

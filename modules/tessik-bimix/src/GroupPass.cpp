#include "tessik/bimix/details/GroupPass.hpp"

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

using Pair = double __attribute__((vector_size(2 * sizeof(double))));  // lane 0 lower sum, lane 1 upper

// Branch-free, since the group of a value is as unpredictable as the data: each value adds
// itself to its own group's sum and +0.0 to the other's. A sum starts at +0.0 and so never
// becomes -0.0, which makes adding +0.0 exact; each sum therefore equals its group's values
// added in data order. The two sums are independent chains, side by side in one register,
// so both advance with one addition per value; that addition's latency is the limit, and
// the grouping of the next values fills the wait.
template <std::size_t N, bool Fast>
TESSIK_BIMIX_INLINE GroupTotals exactTotals(std::span<const double> chunk, const GroupTotals& before, bool exact,
                                            const Split& split) {
    Pair sums = {before.sum1, before.sum2};
    LaneMask<N> lowerCounts{}, uncertainCounts{};
    const LaneMask<N> countUncertain = LaneMask<N>{} + (exact ? 0 : -1);
    std::size_t i = 0;
    for (; i + N <= chunk.size(); i += N) {
        const Lanes<N> x = loadLanes<N>(chunk.data() + i);
        const LaneGroups<N> groups = groupsOf<N, Fast>(x, split);
        const Lanes<N> inLower = select<N>(x, groups.lower);
        const Lanes<N> inUpper = select<N>(x, ~groups.lower);
        lowerCounts -= groups.lower;
        uncertainCounts -= ~(groups.lower | groups.upper) & countUncertain;
        for (std::size_t lane = 0; lane < N; ++lane) sums += Pair{inLower[lane], inUpper[lane]};
    }
    GroupTotals totals = before;
    totals.sum1 = sums[0];
    totals.sum2 = sums[1];
    std::size_t lower = static_cast<std::size_t>(laneTotal<N>(lowerCounts));
    totals.uncertain += static_cast<std::size_t>(laneTotal<N>(uncertainCounts));
    for (; i < chunk.size(); ++i) {  // the last few, one lane of a vector each
        const LaneGroups<N> groups = groupsOf<N, Fast>(splat<N>(chunk[i]), split);
        if (groups.lower[0]) {
            totals.sum1 += chunk[i];
            ++lower;
        } else {
            totals.sum2 += chunk[i];
            totals.uncertain += !groups.upper[0] && !exact;
        }
    }
    totals.count1 += lower;
    totals.count2 += chunk.size() - lower;
    return totals;
}

// The thresholds first; a chunk where they leave a value open is summed again from the
// same totals with the full test, which alone decides with exact centres.
template <std::size_t N>
TESSIK_BIMIX_INLINE void exactChunk(std::span<const double> chunk, const Split& split, GroupTotals& totals) {
    if (split.fast.usable) {
        const GroupTotals fast = exactTotals<N, true>(chunk, totals, false, split);
        if (fast.uncertain == totals.uncertain) {
            totals = fast;
            return;
        }
    }
    totals = exactTotals<N, false>(chunk, totals, split.bounds.exact, split);
}

}  // namespace

void addGroupTotals(std::span<const double> chunk, const Split& split, GroupTotals& totals) {
    callWidest<exactChunk<4>, exactChunk<2>>(chunk, split, totals);
}

GroupTotals groupPass(std::span<const double> data, double c1, double c2) {
    GroupTotals totals;
    addGroupTotals(data, Split(CentreBounds::at(c1, c2)), totals);
    return totals;
}

}  // namespace tessik::bimix::details

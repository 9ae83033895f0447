#include "tessik/bimix/details/GroupPass.hpp"

#include "InOrderSums.hpp"
#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// The groups of a pass from `split`, with each group's count and that of values left open.
template <std::size_t N, bool Fast>
struct PassGroups {
    const Split& split;
    LaneMask<N> countUncertain;
    LaneMask<N> lowerCounts{}, uncertainCounts{};

    TESSIK_BIMIX_INLINE LaneGroups<N> lists(Lanes<N> x) {
        const LaneGroups<N> groups = groupsOf<N, Fast>(x, split);
        lowerCounts -= groups.lower;
        uncertainCounts -= ~(groups.lower | groups.upper) & countUncertain;
        return {groups.lower, ~groups.lower};
    }
    static bool takeMixed() { return false; }  // every value joins one list
    template <bool>
    static TESSIK_BIMIX_INLINE void addLower(double& sum, double x) {
        sum += x;
    }
    template <bool>
    static TESSIK_BIMIX_INLINE void addUpper(double& sum, double x) {
        sum += x;
    }
};

// The pass over `chunk`, continuing `before`: the whole vectors in step, the last few alone.
template <std::size_t N, bool Fast>
TESSIK_BIMIX_INLINE GroupTotals exactTotals(std::span<const double> chunk, const GroupTotals& before, bool exact,
                                            const Split& split) {
    double sum1 = before.sum1, sum2 = before.sum2;
    PassGroups<N, Fast> groups{split, LaneMask<N>{} + (exact ? 0 : -1)};
    const std::size_t whole = chunk.size() / N * N;
    addInOrder<N>(chunk.data(), whole, groups, sum1, sum2);
    GroupTotals totals = before;
    totals.sum1 = sum1;
    totals.sum2 = sum2;
    std::size_t lowerCount = static_cast<std::size_t>(laneTotal<N>(groups.lowerCounts));
    totals.uncertain += static_cast<std::size_t>(laneTotal<N>(groups.uncertainCounts));
    for (std::size_t i = whole; i < chunk.size(); ++i) {  // one lane of a vector each
        const LaneGroups<N> groups = groupsOf<N, Fast>(splat<N>(chunk[i]), split);
        if (groups.lower[0]) {
            totals.sum1 += chunk[i];
            ++lowerCount;
        } else {
            totals.sum2 += chunk[i];
            totals.uncertain += !groups.upper[0] && !exact;
        }
    }
    totals.count1 += lowerCount;
    totals.count2 += chunk.size() - lowerCount;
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

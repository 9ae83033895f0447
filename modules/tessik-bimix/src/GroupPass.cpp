#include "tessik/bimix/details/GroupPass.hpp"

#include <algorithm>
#include <cstdint>

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// A block's values of each group, in data order; two blocks of both groups stay in the
// first-level cache beside the data read.
constexpr std::size_t kBlock = 512;

// The values of one block, each group's in data order. Each list is padded with +0.0 to
// half the block at least, so that a reading of half a block from each adds them without
// a test; adding +0.0 leaves a sum that started at +0.0 as it is (it is never -0.0).
template <std::size_t N>
struct GroupLists {
    double lower[kBlock + N], upper[kBlock + N];
    std::size_t count1 = 0, count2 = 0;

    TESSIK_BIMIX_INLINE void pad() {
        std::fill(lower + std::min(count1, kBlock / 2), lower + kBlock / 2, 0.0);
        std::fill(upper + std::min(count2, kBlock / 2), upper + kBlock / 2, 0.0);
    }

    // Adds what the reading of the first half block left, each group's in data order.
    TESSIK_BIMIX_INLINE void addTheRest(double& sum1, double& sum2) const {
        std::size_t i = kBlock / 2;
        for (; i < count1 && i < count2; ++i) {
            sum1 += lower[i];
            sum2 += upper[i];
        }
        for (std::size_t j = i; j < count1; ++j) sum1 += lower[j];
        for (std::size_t j = i; j < count2; ++j) sum2 += upper[j];
    }
};

// Branch-free, since the group of a value is as unpredictable as the data. Each group's sum
// is one chain of dependent additions in data order, and that addition's latency is the
// limit; so each value is added to its own group's sum only, and the two chains advance
// side by side, which takes as long as the larger group rather than the whole data. While
// a block's values are packed into their group's list, the previous block's lists are
// added, half as many from each list as each step reads; what a larger group leaves over
// is added before the next block. The lists added are never the ones being written, so no
// reading waits on a writing just before it.
template <std::size_t N, bool Fast>
TESSIK_BIMIX_INLINE GroupTotals exactTotals(std::span<const double> chunk, const GroupTotals& before, bool exact,
                                            const Split& split) {
    static_assert(N % 2 == 0 && kBlock % N == 0);
    double sum1 = before.sum1, sum2 = before.sum2;
    LaneMask<N> lowerCounts{}, uncertainCounts{};
    const LaneMask<N> countUncertain = LaneMask<N>{} + (exact ? 0 : -1);
    GroupLists<N> lists[2];
    GroupLists<N>* writing = &lists[0];
    GroupLists<N>* adding = &lists[1];
    adding->pad();
    std::size_t i = 0;
    while (i + N <= chunk.size()) {
        const std::size_t size = std::min(kBlock, (chunk.size() - i) / N * N);
        const double* const values = chunk.data() + i;
        std::size_t count1 = 0, count2 = 0;
        // In registers meanwhile: the lists' writing might otherwise reach them.
        double chain1 = sum1, chain2 = sum2;
        for (std::size_t at = 0; at < size; at += N) {
            const Lanes<N> x = loadLanes<N>(values + at);
            const LaneGroups<N> groups = groupsOf<N, Fast>(x, split);
            lowerCounts -= groups.lower;
            uncertainCounts -= ~(groups.lower | groups.upper) & countUncertain;
            const unsigned lowerBits = laneBits<N>(groups.lower);
            count1 += packLanes<N>(x, lowerBits, writing->lower + count1);
            count2 += packLanes<N>(x, lowerBits ^ ((1u << N) - 1), writing->upper + count2);
            for (std::size_t step = at / 2; step < at / 2 + N / 2; ++step) {
                chain1 += adding->lower[step];
                chain2 += adding->upper[step];
            }
        }
        sum1 = chain1;
        sum2 = chain2;
        // A short last block read only part of the half block: the rest follows here.
        for (std::size_t step = size / 2; step < kBlock / 2; ++step) {
            sum1 += adding->lower[step];
            sum2 += adding->upper[step];
        }
        adding->addTheRest(sum1, sum2);
        writing->count1 = count1;
        writing->count2 = count2;
        writing->pad();
        std::swap(writing, adding);
        i += size;
    }
    for (std::size_t step = 0; step < kBlock / 2; ++step) {
        sum1 += adding->lower[step];
        sum2 += adding->upper[step];
    }
    adding->addTheRest(sum1, sum2);
    GroupTotals totals = before;
    totals.sum1 = sum1;
    totals.sum2 = sum2;
    std::size_t lowerCount = static_cast<std::size_t>(laneTotal<N>(lowerCounts));
    totals.uncertain += static_cast<std::size_t>(laneTotal<N>(uncertainCounts));
    for (; i < chunk.size(); ++i) {  // the last few, one lane of a vector each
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

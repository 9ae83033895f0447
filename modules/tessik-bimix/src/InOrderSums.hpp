#pragma once
// Two sums of data in data order, each of the values a pass puts in its group: the chains
// of dependent additions that bound every in-order pass, made to advance side by side.

#include <algorithm>
#include <cstddef>

#include "Lanes.hpp"

namespace tessik::bimix::details {

// A block's values of each group, in data order; two blocks of both groups stay in the
// first-level cache beside the data read.
constexpr std::size_t kInOrderBlock = 512;

// The values of one block, each group's in data order. Each list is padded with +0.0 to
// half the block at least, so that a reading of half a block from each adds them without
// a test; adding +0.0 leaves a sum that started at +0.0 as it is (it is never -0.0).
template <std::size_t N>
struct GroupLists {
    static constexpr std::size_t kHalf = kInOrderBlock / 2;
    double lower[kInOrderBlock + N], upper[kInOrderBlock + N];
    std::size_t count1 = 0, count2 = 0;

    TESSIK_BIMIX_INLINE void pad() {
        std::fill(lower + std::min(count1, kHalf), lower + kHalf, 0.0);
        std::fill(upper + std::min(count2, kHalf), upper + kHalf, 0.0);
    }

    // Adds the lists from `from` on, each group's in data order.
    template <bool Mixed, class Passes, class Sum>
    TESSIK_BIMIX_INLINE void addFrom(std::size_t from, const Passes& passes, Sum& sum1, Sum& sum2) const {
        std::size_t i = from;
        for (; i < kHalf; ++i) {
            passes.template addLower<Mixed>(sum1, lower[i]);
            passes.template addUpper<Mixed>(sum2, upper[i]);
        }
        for (; i < count1 && i < count2; ++i) {
            passes.template addLower<Mixed>(sum1, lower[i]);
            passes.template addUpper<Mixed>(sum2, upper[i]);
        }
        for (std::size_t j = i; j < count1; ++j) passes.template addLower<Mixed>(sum1, lower[j]);
        for (std::size_t j = i; j < count2; ++j) passes.template addUpper<Mixed>(sum2, upper[j]);
    }
};

// Packs the values of one block (`size` of them, whole vectors) into `writing` while it
// adds the first half block of `adding`'s lists, half as many from each list as each step
// reads. `Mixed` says whether `adding` holds values that joined both lists.
template <std::size_t N, bool Mixed, class Passes, class Sum>
TESSIK_BIMIX_INLINE void packAndAdd(const double* values, std::size_t size, Passes& passes, GroupLists<N>& writing,
                                    const GroupLists<N>& adding, Sum& sum1, Sum& sum2) {
    std::size_t count1 = 0, count2 = 0;
    // In registers meanwhile: the lists' writing might otherwise reach them.
    Sum chain1 = sum1, chain2 = sum2;
    for (std::size_t at = 0; at < size; at += N) {
        const Lanes<N> x = loadLanes<N>(values + at);
        const LaneGroups<N> groups = passes.lists(x);
        count1 += packLanes<N>(x, laneBits<N>(groups.lower), writing.lower + count1);
        count2 += packLanes<N>(x, laneBits<N>(groups.upper), writing.upper + count2);
        for (std::size_t step = at / 2; step < at / 2 + N / 2; ++step) {
            passes.template addLower<Mixed>(chain1, adding.lower[step]);
            passes.template addUpper<Mixed>(chain2, adding.upper[step]);
        }
    }
    sum1 = chain1;
    sum2 = chain2;
    writing.count1 = count1;
    writing.count2 = count2;
}

// Adds the values of `values` (`size` of them, whole vectors) to `sum1` and `sum2` in data
// order, as `passes` says: its lists(x) gives the lanes that join the lower list and those
// that join the upper one (a value may join both, or neither; takeMixed() then tells, once
// a block), and its addLower and addUpper add a list's value to a sum. Each sum is one
// chain of dependent additions, and that addition's latency is the limit; so each chain
// gets only its own list's values, and the two advance side by side, which takes as long
// as the longer list rather than the whole data. While a block's values are packed into
// their lists, the previous block's lists are added; what a longer list leaves over is
// added before the next block. The lists added are never the ones being written, so no
// reading waits on a writing just before it. Branch-free, since the group of a value is as
// unpredictable as the data.
template <std::size_t N, class Passes, class Sum>
TESSIK_BIMIX_INLINE void addInOrder(const double* values, std::size_t size, Passes& passes, Sum& sum1, Sum& sum2) {
    static_assert(N % 2 == 0 && kInOrderBlock % N == 0);
    GroupLists<N> lists[2];
    GroupLists<N>* writing = &lists[0];
    GroupLists<N>* adding = &lists[1];
    adding->pad();
    bool addingMixed = false;
    const auto addTheRest = [&](std::size_t from) TESSIK_BIMIX_LAMBDA_INLINE {
        if (addingMixed) {
            adding->template addFrom<true>(from, passes, sum1, sum2);
        } else {
            adding->template addFrom<false>(from, passes, sum1, sum2);
        }
    };
    for (std::size_t i = 0; i < size;) {
        const std::size_t block = std::min(kInOrderBlock, size - i);
        if (addingMixed) {
            packAndAdd<N, true>(values + i, block, passes, *writing, *adding, sum1, sum2);
        } else {
            packAndAdd<N, false>(values + i, block, passes, *writing, *adding, sum1, sum2);
        }
        addTheRest(block / 2);  // a short last block read only part of the half block
        writing->pad();
        std::swap(writing, adding);
        addingMixed = passes.takeMixed();
        i += block;
    }
    addTheRest(0);
}

}  // namespace tessik::bimix::details

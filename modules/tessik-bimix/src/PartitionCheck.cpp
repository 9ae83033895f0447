#include "tessik/bimix/details/PartitionCheck.hpp"

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// A value is counted unless both starts settle it, and in the same group.
template <std::size_t N>
TESSIK_BIMIX_INLINE LaneMask<N> differs(const LaneGroups<N>& a, const LaneGroups<N>& b) {
    const LaneMask<N> same = (a.lower & b.lower) | (a.upper & b.upper);
    return ~same;
}

template <std::size_t N, bool Fast>
TESSIK_BIMIX_INLINE std::size_t differences(std::span<const double> chunk, const Split& a, const Split& b) {
    LaneMask<N> counts{};
    std::size_t i = 0;
    for (; i + N <= chunk.size(); i += N) {
        const Lanes<N> x = loadLanes<N>(chunk.data() + i);
        counts -= differs<N>(groupsOf<N, Fast>(x, a), groupsOf<N, Fast>(x, b));
    }
    std::size_t total = static_cast<std::size_t>(laneTotal<N>(counts));
    for (; i < chunk.size(); ++i) {  // the last few, one lane of a vector each
        const Lanes<N> x = splat<N>(chunk[i]);
        total += differs<N>(groupsOf<N, Fast>(x, a), groupsOf<N, Fast>(x, b))[0] != 0;
    }
    return total;
}

// The thresholds first; a chunk where they leave a value open is read again with the full test.
template <std::size_t N>
TESSIK_BIMIX_INLINE void differencesChunk(std::span<const double> chunk, const Split& a, const Split& b,
                                          std::size_t& total) {
    if (a.fast.usable && b.fast.usable) {
        const std::size_t fast = differences<N, true>(chunk, a, b);
        if (fast == 0) return;
    }
    total += differences<N, false>(chunk, a, b);
}

}  // namespace

void addGroupDifferences(std::span<const double> chunk, const Split& a, const Split& b, std::size_t& differences) {
    callWidest<differencesChunk<4>, differencesChunk<2>>(chunk, a, b, differences);
}

}  // namespace tessik::bimix::details

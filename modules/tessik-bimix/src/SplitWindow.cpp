#include "tessik/bimix/details/SplitWindow.hpp"

#include <algorithm>

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// The groups of a pass as its thresholds settle them: each group's sum in any order, and
// the lower group's count.
template <std::size_t N>
struct LanePass {
    Lanes<N> sums{}, upperSums{};
    LaneMask<N> lower{};
};

// The sums and count that a reading of values into the window continues.
template <std::size_t N>
struct LaneWindow {
    Lanes<N> sumsBelow{}, sumsAbove{};
    LaneMask<N> countsBelow{};

    TESSIK_BIMIX_INLINE void addTo(SplitWindow& window) const {
        for (std::size_t lane = 0; lane < N; ++lane) {
            window.sumBelow += sumsBelow[lane];
            window.sumAbove += sumsAbove[lane];
        }
        window.countBelow += static_cast<std::size_t>(laneTotal<N>(countsBelow));
    }
};

// Branch-free, since whether a value falls in the window is as unpredictable as the data:
// each step's values inside are packed at `out`'s end, which moves on past them. `out` may
// be `values` itself (or lie behind it): a step writes no further on than the values it
// has read. With `WithPass`, the same reading continues `pass` from the thresholds `t`,
// which settle every value (see addToWindow). Returns how many values were kept.
template <std::size_t N, bool WithPass>
TESSIK_BIMIX_INLINE std::size_t keepInside(const double* values, std::size_t size, double from, double to,
                                           double* out, LaneWindow<N>& sides, const Thresholds& t,
                                           LanePass<N>& pass) {
    // Kept in registers meanwhile: the stores through `out` might otherwise reach them.
    Lanes<N> sumsBelow = sides.sumsBelow, sumsAbove = sides.sumsAbove, lowerSums = pass.sums,
             upperSums = pass.upperSums;
    LaneMask<N> countsBelow = sides.countsBelow, lowerCounts = pass.lower;
    const double lowerBelow = t.lowerBelow;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; i += N) {
        const Lanes<N> x = loadLanes<N>(values + i);
        const LaneMask<N> below = x < from, beforeEnd = x < to;
        const LaneMask<N> inside = ~below & beforeEnd;
        sumsBelow += select<N>(x, below);
        sumsAbove += select<N>(x, ~(below | beforeEnd));
        countsBelow -= below;
        if constexpr (WithPass) {
            const LaneMask<N> lower = x < lowerBelow;  // the rest are upper
            lowerSums += select<N>(x, lower);
            upperSums += select<N>(x, ~lower);
            lowerCounts -= lower;
        }
        kept += packLanes<N>(x, laneBits<N>(inside), out + kept);
    }
    sides = {sumsBelow, sumsAbove, countsBelow};
    pass = {lowerSums, upperSums, lowerCounts};
    return kept;
}

// A buffer of the whole chunk would cost more in fresh pages than the reading itself, so
// the kept values gather a block at a time in a small one and then join the window.
constexpr std::size_t kBlock = 2048;

template <std::size_t N, bool WithPass>
TESSIK_BIMIX_INLINE void windowChunk(std::span<const double> chunk, SplitWindow& window, const Thresholds& t,
                                     ApproximateTotals& totals) {
    double kept[kBlock + N];
    LaneWindow<N> sides;
    LanePass<N> pass;
    std::size_t i = 0;
    while (i + N <= chunk.size()) {
        const std::size_t size = std::min(kBlock, (chunk.size() - i) / N * N);
        const std::size_t count =
            keepInside<N, WithPass>(chunk.data() + i, size, window.from, window.to, kept, sides, t, pass);
        window.inside.insert(window.inside.end(), kept, kept + count);
        i += size;
    }
    sides.addTo(window);
    if constexpr (WithPass) {
        for (std::size_t lane = 0; lane < N; ++lane) {
            totals.sum1 += pass.sums[lane];
            totals.sum2 += pass.upperSums[lane];
        }
        totals.count1 += static_cast<std::size_t>(laneTotal<N>(pass.lower));
    }
    for (; i < chunk.size(); ++i) {  // the last few
        const double x = chunk[i];
        if constexpr (WithPass) {
            const bool lower = x < t.lowerBelow;
            totals.sum1 += lower ? x : 0.0;
            totals.sum2 += lower ? 0.0 : x;
            totals.count1 += lower;
        }
        if (x < window.from) {
            window.sumBelow += x;
            ++window.countBelow;
        } else if (x < window.to) {
            window.inside.push_back(x);
        } else {
            window.sumAbove += x;
        }
    }
}

template <std::size_t N>
TESSIK_BIMIX_INLINE void windowOnly(std::span<const double> chunk, SplitWindow& window) {
    ApproximateTotals unused;
    windowChunk<N, false>(chunk, window, Thresholds{}, unused);
}

template <std::size_t N>
TESSIK_BIMIX_INLINE void windowAndPass(std::span<const double> chunk, SplitWindow& window, const Split& split,
                                       ApproximateTotals& totals) {
    windowChunk<N, true>(chunk, window, split.fast, totals);
}

// In place: the window's own values are read once more and the kept ones move forwards.
template <std::size_t N>
TESSIK_BIMIX_INLINE void narrowInPlace(SplitWindow& window) {
    std::vector<double>& values = window.inside;
    const std::size_t whole = values.size() / N * N;
    LaneWindow<N> sides;
    LanePass<N> unused;
    std::size_t kept =
        keepInside<N, false>(values.data(), whole, window.from, window.to, values.data(), sides, Thresholds{}, unused);
    sides.addTo(window);
    for (std::size_t i = whole; i < values.size(); ++i) {  // the last few
        const double x = values[i];
        if (x < window.from) {
            window.sumBelow += x;
            ++window.countBelow;
        } else if (x < window.to) {
            values[kept++] = x;
        } else {
            window.sumAbove += x;
        }
    }
    values.resize(kept);
}

}  // namespace

void addToWindow(std::span<const double> chunk, SplitWindow& window) {
    callWidest<windowOnly<4>, windowOnly<2>>(chunk, window);
}

void addToWindow(std::span<const double> chunk, SplitWindow& window, const Split& split, ApproximateTotals& totals) {
    callWidest<windowAndPass<4>, windowAndPass<2>>(chunk, window, split, totals);
}

void narrowWindow(SplitWindow& window, double from, double to) {
    window.from = std::max(window.from, from);
    window.to = std::min(window.to, to);
    callWidest<narrowInPlace<4>, narrowInPlace<2>>(window);
}

bool settlesOutside(double from, double to, const Split& split, double smallest) {
    const Thresholds& t = split.fast;
    // Below the window: from lowerFrom (the smallest value on) and under lowerBelow. From
    // its end on: from upperFrom on.
    return t.usable && smallest >= t.lowerFrom && from <= t.lowerBelow && to >= t.upperFrom;
}

}  // namespace tessik::bimix::details

#include "tessik/bimix/details/SplitWindow.hpp"

#include <algorithm>

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// Branch-free, since whether a value falls in the window is as unpredictable as the data:
// every value of a block is written at the end of a small buffer, which moves on only past
// those inside; the kept ones then join the window. A buffer of the whole chunk would cost
// more in fresh pages than the reading itself.
constexpr std::size_t kBlock = 2048;

template <std::size_t N>
TESSIK_BIMIX_INLINE void windowChunk(std::span<const double> chunk, SplitWindow& window) {
    double kept[kBlock + N];
    Lanes<N> sums{};
    LaneMask<N> counts{};
    std::size_t i = 0;
    while (i + N <= chunk.size()) {
        const std::size_t end = i + std::min(kBlock, (chunk.size() - i) / N * N);
        std::size_t size = 0;
        for (; i < end; i += N) {
            const Lanes<N> x = loadLanes<N>(chunk.data() + i);
            const LaneMask<N> below = x < window.from;
            const LaneMask<N> inside = ~below & (x < window.to);
            sums += select<N>(x, below);
            counts -= below;
            for (std::size_t lane = 0; lane < N; ++lane) {
                kept[size] = x[lane];
                size -= inside[lane];
            }
        }
        window.inside.insert(window.inside.end(), kept, kept + size);
    }
    for (std::size_t lane = 0; lane < N; ++lane) window.sumBelow += sums[lane];
    window.countBelow += static_cast<std::size_t>(laneTotal<N>(counts));
    for (; i < chunk.size(); ++i) {  // the last few
        const double x = chunk[i];
        if (x < window.from) {
            window.sumBelow += x;
            ++window.countBelow;
        } else if (x < window.to) {
            window.inside.push_back(x);
        }
    }
}

}  // namespace

void addToWindow(std::span<const double> chunk, SplitWindow& window) {
    callWidest<windowChunk<4>, windowChunk<2>>(chunk, window);
}

bool settlesOutside(const SplitWindow& window, const Split& split, double smallest) {
    const Thresholds& t = split.fast;
    // Below the window: from lowerFrom (the smallest value on) and under lowerBelow. From
    // its end on: from upperFrom on.
    return t.usable && smallest >= t.lowerFrom && window.from <= t.lowerBelow && window.to >= t.upperFrom;
}

}  // namespace tessik::bimix::details

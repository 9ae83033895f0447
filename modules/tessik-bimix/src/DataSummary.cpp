/*
 * Folds a chunk of doubles into a running summary of extremes, magnitude sum and finiteness, with
 * four or two lanes as the processor allows. The chunk's extremes gather in lanes and join the
 * summary only at the end, or come from a second, in-order scan when the lanes cannot settle them.
 */
#include "tessik/bimix/details/DataSummary.hpp"

#include "Lanes.hpp"

namespace tessik::bimix::details {
namespace {

// Strict comparisons keep the earlier of equal values, so the first of 0.0 and -0.0 stays, and a
// NaN is never taken.
void scanExtremes(std::span<const double> chunk, DataSummary& summary) {
    for (const double x : chunk) {
        if (x < summary.smallest) summary.smallest = x;
        if (x > summary.largest) summary.largest = x;
    }
}

// Lane by lane; the lanes' extremes are then the chunk's, except where equal values differ
// (0.0 and -0.0) or NaN makes the order matter: those chunks are scanned again in order.
template <std::size_t N>
TESSIK_BIMIX_INLINE void summarizeChunk(std::span<const double> chunk, DataSummary& summary) {
    // The overlapping load further down would start before a chunk shorter than N.
    if (chunk.size() < N) {
        scanExtremes(chunk, summary);
        for (const double x : chunk) {
            // x - x is 0.0 for a finite value but NaN for an infinity or NaN.
            summary.finite = summary.finite && x - x == 0.0;
            summary.magnitudeSum += x < 0 ? -x : x;
        }
        return;
    }
    // Two of each: one chain of additions (or of comparisons) would make each step wait
    // for the one before.
    Lanes<N> smallest = loadLanes<N>(chunk.data()), largest = smallest, magnitudes{};
    Lanes<N> smallest2 = smallest, largest2 = smallest, magnitudes2{};
    LaneMask<N> nonFinite{};
    std::size_t i = 0;
    // With N = 4 and 23 values, this loop takes 0 to 15, the next 16 to 19, and the overlapping
    // load 19 to 22.
    for (; i + 2 * N <= chunk.size(); i += 2 * N) {
        const Lanes<N> x = loadLanes<N>(chunk.data() + i), y = loadLanes<N>(chunk.data() + i + N);
        smallest = x < smallest ? x : smallest;
        largest = x > largest ? x : largest;
        smallest2 = y < smallest2 ? y : smallest2;
        largest2 = y > largest2 ? y : largest2;
        nonFinite |= ((x - x) != 0.0) | ((y - y) != 0.0);
        magnitudes += magnitude<N>(x);
        magnitudes2 += magnitude<N>(y);
    }
    smallest = smallest2 < smallest ? smallest2 : smallest;
    largest = largest2 > largest ? largest2 : largest;
    magnitudes += magnitudes2;
    for (; i + N <= chunk.size(); i += N) {
        const Lanes<N> x = loadLanes<N>(chunk.data() + i);
        smallest = x < smallest ? x : smallest;
        largest = x > largest ? x : largest;
        nonFinite |= (x - x) != 0.0;
        magnitudes += magnitude<N>(x);
    }
    const Lanes<N> x = loadLanes<N>(chunk.data() + chunk.size() - N);  // the last lanes, partly read twice
    smallest = x < smallest ? x : smallest;
    largest = x > largest ? x : largest;
    nonFinite |= (x - x) != 0.0;
    // Extremes and the mask tolerate a value read twice, but a sum does not, so only values not
    // yet added are taken here.
    for (; i < chunk.size(); ++i) {
        magnitudes[0] += chunk[i] < 0 ? -chunk[i] : chunk[i];
    }

    double low = smallest[0], high = largest[0];
    bool finite = true;
    for (std::size_t lane = 0; lane < N; ++lane) {
        low = smallest[lane] < low ? smallest[lane] : low;
        high = largest[lane] > high ? largest[lane] : high;
        finite = finite && !nonFinite[lane];
        summary.magnitudeSum += magnitudes[lane];
    }
    summary.finite = summary.finite && finite;
    // A zero extreme may have either sign, depending on the lanes.
    if (finite && low != 0.0 && high != 0.0) {
        if (low < summary.smallest) summary.smallest = low;
        if (high > summary.largest) summary.largest = high;
    } else {
        scanExtremes(chunk, summary);
    }
}

}  // namespace

void addToSummary(std::span<const double> chunk, DataSummary& summary) {
    callWidest<summarizeChunk<4>, summarizeChunk<2>>(chunk, summary);
}

}  // namespace tessik::bimix::details

#include "tessik/bimix/details/GroupPass.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessik::bimix::details {
namespace {

// Two 64-bit lanes (GCC/Clang vector extensions: SSE2 on x86-64, NEON on ARM) and their masks.
using Lanes = double __attribute__((vector_size(16)));
using LaneMask = std::int64_t __attribute__((vector_size(16)));

constexpr std::int64_t kMagnitudeBits = std::numeric_limits<std::int64_t>::max();

Lanes magnitude(Lanes v) { return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(v) & kMagnitudeBits); }

// Keeps the lanes where `mask` is set and makes the others +0.0.
Lanes select(Lanes v, LaneMask mask) { return std::bit_cast<Lanes>(std::bit_cast<LaneMask>(v) & mask); }

bool joinsLower(double x, double c1, double c2) { return std::fabs(x - c2) > std::fabs(x - c1); }

}  // namespace

GroupTotals groupPass(std::span<const double> data, double c1, double c2) {
    // Branch-free, since the group of a value is as unpredictable as the data: each value
    // adds itself to its own group's sum and +0.0 to the other's. A sum starts at +0.0 and
    // so never becomes -0.0, which makes adding +0.0 exact; each sum therefore equals its
    // group's values added in data order. The sums share one register (lane 0 lower,
    // lane 1 upper), so both chains advance with one addition per value; the additions'
    // latency is the limit.
    const Lanes centre1 = {c1, c1};
    const Lanes centre2 = {c2, c2};
    Lanes sums = {0.0, 0.0};
    LaneMask lowerCounts = {0, 0};  // a set mask lane is -1
    std::size_t i = 0;
    for (; i + 2 <= data.size(); i += 2) {
        Lanes x;
        std::memcpy(&x, data.data() + i, sizeof x);
        const LaneMask lower = magnitude(x - centre2) > magnitude(x - centre1);
        const Lanes inLower = select(x, lower);
        const Lanes inUpper = select(x, ~lower);
        lowerCounts -= lower;
        sums += __builtin_shufflevector(inLower, inUpper, 0, 2);  // value i
        sums += __builtin_shufflevector(inLower, inUpper, 1, 3);  // value i + 1
    }

    GroupTotals totals{sums[0], sums[1], static_cast<std::size_t>(lowerCounts[0] + lowerCounts[1]), 0};
    for (; i < data.size(); ++i) {
        const double x = data[i];
        if (joinsLower(x, c1, c2)) {
            totals.sum1 += x;
            ++totals.count1;
        } else {
            totals.sum2 += x;
        }
    }
    totals.count2 = data.size() - totals.count1;
    return totals;
}

}  // namespace tessik::bimix::details

#include "tessik/bimix/details/CentreBounds.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tessik::bimix::details {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A key per double that orders as the doubles do (for finite values, -0.0 before 0.0).
std::int64_t orderKey(double x) {
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

double fromOrderKey(std::int64_t key) {
    return std::bit_cast<double>(key < 0 ? std::numeric_limits<std::int64_t>::min() - key : key);
}

// The first x in [from, to] where `holds` is true, for a test that is false and then true
// along [from, to] and true at `to`.
template <class Test>
double firstWhere(double from, double to, Test holds) {
    std::int64_t lo = orderKey(from), hi = orderKey(to);
    if (holds(from)) return from;
    // holds(lo) is false, holds(hi) true; the keys may lie further apart than int64_t reaches.
    const auto distance = [&] { return static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo); };
    while (distance() > 1) {
        const auto mid = static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + distance() / 2);
        (holds(fromOrderKey(mid)) ? hi : lo) = mid;
    }
    return fromOrderKey(hi);
}

}  // namespace

Thresholds thresholds(const CentreBounds& b) {
    // Rounding keeps order. Between the bounds (hi1 <= x <= lo2) the farthest lower centre
    // is lo1 and the nearest upper one lo2, so x is certainly lower while
    // fl(lo2 - x) > fl(x - lo1), which holds up to some point and not after; likewise it is
    // certainly upper from the point where fl(hi2 - x) <= fl(x - hi1). Below hi1 a value is
    // certainly lower when the gap G between the bounds is at least twice the lower bounds'
    // width (inside them) and, below them, while lo2 - x <= G * 2^51, since up to there the
    // two distances, G apart, round to at most G / 2 closer. From lo2 on, a value is
    // certainly upper when G is at least the upper bounds' width.
    const double gap = std::nextafter(std::nextafter(b.lo2 - b.hi1, 0.0), 0.0);  // below the true gap
    const double width1 = std::nextafter(b.hi1 - b.lo1, kInf), width2 = std::nextafter(b.hi2 - b.lo2, kInf);
    if (!(gap > 0.0 && gap < 1e290 && 2.0 * width1 <= gap && width2 <= gap && std::isfinite(b.lo1) &&
          std::isfinite(b.hi2))) {
        return {};
    }
    Thresholds t;
    t.usable = true;
    t.lowerFrom = std::nextafter(b.lo2 - std::ldexp(gap, 51), kInf);
    t.lowerBelow = firstWhere(b.hi1, b.lo2, [&](double x) { return !(b.lo2 - x > x - b.lo1); });
    t.upperFrom = firstWhere(b.hi1, b.lo2, [&](double x) { return b.hi2 - x <= x - b.hi1; });
    return t;
}

MeanBounds meanBounds(double anyOrderSum, std::size_t count, double magnitudeSum, std::size_t terms) {
    constexpr double kUnitRoundoff = std::numeric_limits<double>::epsilon() / 2;
    // Two sums err (the data-order one and the any-order one), each by at most
    // terms * u * magnitudeSum / (1 - terms * u), with terms * u far below 2^-12;
    // 2.5 (terms + 2) covers both with room for the rounding of these very steps.
    const double margin = 2.5 * (static_cast<double>(terms) + 2.0) * kUnitRoundoff * magnitudeSum;
    const double n = static_cast<double>(count);
    // Division by a positive count keeps order, so the mean lies between the bounds' means.
    return {std::nextafter(std::nextafter(anyOrderSum - margin, -kInf) / n, -kInf),
            std::nextafter(std::nextafter(anyOrderSum + margin, kInf) / n, kInf)};
}

}  // namespace tessik::bimix::details

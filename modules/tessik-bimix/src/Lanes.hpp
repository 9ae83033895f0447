#pragma once
// N 64-bit lanes and their masks (GCC/Clang vector extensions), and the tests that settle
// a value's group from bounds on the centres, lane by lane. The passes are written once
// for any lane count and run compiled for the widest vectors the processor has.

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "tessik/bimix/details/CentreBounds.hpp"

#define TESSIK_BIMIX_INLINE inline __attribute__((always_inline))
#define TESSIK_BIMIX_LAMBDA_INLINE __attribute__((always_inline))

namespace tessik::bimix::details {

template <std::size_t N>
struct LaneTypes;  // a set mask lane is -1

template <>
struct LaneTypes<2> {
    using Lanes = double __attribute__((vector_size(16)));
    using Mask = std::int64_t __attribute__((vector_size(16)));
};

template <>
struct LaneTypes<4> {
    using Lanes = double __attribute__((vector_size(32)));
    using Mask = std::int64_t __attribute__((vector_size(32)));
};

template <std::size_t N>
using Lanes = typename LaneTypes<N>::Lanes;
template <std::size_t N>
using LaneMask = typename LaneTypes<N>::Mask;

template <std::size_t N>
TESSIK_BIMIX_INLINE Lanes<N> loadLanes(const double* from) {
    Lanes<N> v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <std::size_t N>
TESSIK_BIMIX_INLINE Lanes<N> splat(double x) {
    return Lanes<N>{} + x;
}

// The builtin rather than std::bit_cast: a call to a library function that is not inlined
// would pass the vector as code built without AVX expects it.
template <std::size_t N>
TESSIK_BIMIX_INLINE Lanes<N> magnitude(Lanes<N> v) {
    return __builtin_bit_cast(Lanes<N>, __builtin_bit_cast(LaneMask<N>, v) & std::numeric_limits<std::int64_t>::max());
}

// Keeps the lanes where `mask` is set and makes the others +0.0.
template <std::size_t N>
TESSIK_BIMIX_INLINE Lanes<N> select(Lanes<N> v, LaneMask<N> mask) {
    return __builtin_bit_cast(Lanes<N>, __builtin_bit_cast(LaneMask<N>, v) & mask);
}

template <std::size_t N>
TESSIK_BIMIX_INLINE std::int64_t laneTotal(LaneMask<N> v) {
    std::int64_t total = 0;
    for (std::size_t lane = 0; lane < N; ++lane) total += v[lane];
    return total;
}

// Writes the lanes of `x` whose bit is set in `bits` to `out`, in lane order, and returns
// how many there are; writes N lanes in all (those after them are of no use). One
// shuffle by a table of the bits, not a store per lane.
template <std::size_t N>
TESSIK_BIMIX_INLINE std::size_t packLanes(Lanes<N> x, unsigned bits, double* out) {
    if constexpr (N == 4) {
        using Words = std::int32_t __attribute__((vector_size(32)));
        static constexpr auto kOrders = [] {  // in 32-bit words, two to a lane
            std::array<std::array<std::int32_t, 8>, 16> orders{};
            for (std::size_t of = 0; of < orders.size(); ++of) {
                std::size_t next = 0;
                for (std::int32_t lane = 0; lane < 4; ++lane) {
                    if (of >> lane & 1) {
                        orders[of][next++] = 2 * lane;
                        orders[of][next++] = 2 * lane + 1;
                    }
                }
            }
            return orders;
        }();
        Words order;
        std::memcpy(&order, kOrders[bits].data(), sizeof order);
        const Words packed = __builtin_shuffle(__builtin_bit_cast(Words, x), order);
        std::memcpy(out, &packed, sizeof packed);
    } else {
        out[0] = bits & 1 ? x[0] : x[1];
        out[1] = x[1];
    }
    return static_cast<std::size_t>(__builtin_popcount(bits));
}

template <std::size_t N>
struct LaneGroups {
    LaneMask<N> lower, upper;
};

// Rounding keeps order, so |x - c| for c in [lo, hi] lies between |x - lo| and |x - hi|
// unless x lies strictly inside, where it reaches 0. A value is certainly lower when its
// nearest possible distance to the upper centre beats its farthest to the lower one, and
// certainly upper when its farthest to the upper centre does not beat its nearest to the
// lower one. With one-point bounds the first is the pass's own comparison (false for
// NaN), which decides the group; the second test matters only for wider bounds.
template <std::size_t N>
TESSIK_BIMIX_INLINE LaneGroups<N> certainGroups(Lanes<N> x, const CentreBounds& b) {
    const Lanes<N> a1 = magnitude<N>(x - b.lo1), z1 = magnitude<N>(x - b.hi1);
    const Lanes<N> a2 = magnitude<N>(x - b.lo2), z2 = magnitude<N>(x - b.hi2);
    const Lanes<N> near1 = a1 < z1 ? a1 : z1, far1 = a1 < z1 ? z1 : a1;
    const Lanes<N> near2 = a2 < z2 ? a2 : z2, far2 = a2 < z2 ? z2 : a2;
    const LaneMask<N> inside1 = (x > b.lo1) & (x < b.hi1);
    const LaneMask<N> inside2 = (x > b.lo2) & (x < b.hi2);
    return {(near2 > far1) & ~inside2, (far2 <= near1) & ~inside1};
}

// The same answer from three comparisons, for the values that the thresholds cover;
// neither mask is set for the others.
template <std::size_t N>
TESSIK_BIMIX_INLINE LaneGroups<N> fastGroups(Lanes<N> x, const Thresholds& t) {
    return {(x >= t.lowerFrom) & (x < t.lowerBelow), x >= t.upperFrom};
}

// The groups from the thresholds (`Fast`) or the full test. A template rather than a
// callable, so that no vector crosses a call that might not be inlined: the AVX2 body
// and a function compiled without AVX pass vectors differently.
template <std::size_t N, bool Fast>
TESSIK_BIMIX_INLINE LaneGroups<N> groupsOf(Lanes<N> x, const Split& split) {
    if constexpr (Fast) {
        return fastGroups<N>(x, split.fast);
    } else {
        return certainGroups<N>(x, split.bounds);
    }
}

// Calls Wide (a four-lane body) compiled for AVX2 when the processor has it, else Narrow
// (two lanes, which every x86-64 and ARM64 processor has). Both must be TESSIK_BIMIX_INLINE,
// so that their code is compiled for the caller's instruction set. TESSIK_BIMIX_TWO_LANES_ONLY
// builds Narrow alone, for tests.
#if defined(__x86_64__) && !defined(TESSIK_BIMIX_TWO_LANES_ONLY)
template <auto Wide, class... Args>
__attribute__((target("avx2"))) void callWithAvx2(Args&&... args) {
    Wide(std::forward<Args>(args)...);
}

template <auto Wide, auto Narrow, class... Args>
void callWidest(Args&&... args) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        callWithAvx2<Wide>(std::forward<Args>(args)...);
    } else {
        Narrow(std::forward<Args>(args)...);
    }
}
#else
template <auto Wide, auto Narrow, class... Args>
void callWidest(Args&&... args) {
    Narrow(std::forward<Args>(args)...);
}
#endif

// Bit `lane` set where the lane of `mask` is. Here, after the AVX2 entry above, for its
// instruction: the compiler knows the AVX builtins from the first function built for AVX on.
template <std::size_t N>
TESSIK_BIMIX_INLINE unsigned laneBits(LaneMask<N> mask) {
#if defined(__x86_64__) && !defined(TESSIK_BIMIX_TWO_LANES_ONLY)
    if constexpr (N == 4) {
        return static_cast<unsigned>(__builtin_ia32_movmskpd256(__builtin_bit_cast(Lanes<4>, mask)));
    }
#endif
    unsigned bits = 0;
    for (std::size_t lane = 0; lane < N; ++lane) bits |= static_cast<unsigned>(mask[lane] & 1) << lane;
    return bits;
}

}  // namespace tessik::bimix::details

/*
 * Checks that truncateToInt drops the fraction of a float and gives a defined result where a plain
 * cast would be undefined behaviour: out of range, infinite or NaN.
 */
#include "tessik/devio/TruncatingCast.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using tessik::devio::truncateToInt;

TEST(TruncatingCastTest, TruncatesTowardZero) {
    EXPECT_EQ(truncateToInt<std::int16_t>(90.7f), 90);
    EXPECT_EQ(truncateToInt<std::int16_t>(-12.9f), -12);
    // Rounding down would give -1 here.
    EXPECT_EQ(truncateToInt<std::int32_t>(-0.5f), 0);
}

TEST(TruncatingCastTest, SaturatesOutOfRangeAndMapsNanToZero) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(truncateToInt<std::int16_t>(40000.0f), 32767);
    EXPECT_EQ(truncateToInt<std::int16_t>(-40000.0f), -32768);
    EXPECT_EQ(truncateToInt<std::int16_t>(-inf), -32768);
    // 2^31 is the float nearest INT32_MAX and lies just beyond it.
    EXPECT_EQ(truncateToInt<std::int32_t>(2147483648.0f), std::numeric_limits<std::int32_t>::max());
    // -2^31 is exactly INT32_MIN, so this value is in range and needs no clamping.
    EXPECT_EQ(truncateToInt<std::int32_t>(-2147483648.0f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(truncateToInt<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
    // NaN compares false with both limits, so saturation alone cannot settle it.
    EXPECT_EQ(truncateToInt<std::int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace

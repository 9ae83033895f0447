#include "tessik/bimix/details/ThresholdPasses.hpp"

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::bimix::details::addThresholdTotals;
using tessik::bimix::details::kThresholdPasses;
using tessik::bimix::details::ThresholdTotals;

// Four splits at once, against each split written out: values below its threshold summed
// in data order, the rest likewise. The thresholds lie close together with values between
// them (which each pass places by its own threshold) in every block or only in some, or
// apart, or all equal; lengths around whole blocks and odd tails, in two chunks as the
// passes read them.
TEST(ThresholdPassesTest, EachPassMatchesItsSplitSummedInDataOrder) {
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const std::size_t size : {0u, 3u, 513u, 1027u, 4099u}) {
        for (const auto& [spread, nearEvery] : {std::pair{0.0, 3u}, std::pair{1e-3, 3u}, std::pair{1e-3, 700u},
                                               std::pair{0.3, 3u}}) {
            std::vector<double> data(size);
            for (double& x : data) {
                // One value in `nearEvery` near the thresholds, the rest of widely varying size.
                x = rng() % nearEvery == 0 ? 0.5 + spread * (unit(rng) - 0.5)
                                           : std::ldexp(unit(rng), static_cast<int>(rng() % 30));
            }
            ThresholdTotals passes;
            for (double& t : passes.thresholds) t = 0.5 + spread * (unit(rng) - 0.5);
            addThresholdTotals(std::span<const double>(data).first(size / 2), passes);
            addThresholdTotals(std::span<const double>(data).subspan(size / 2), passes);
            for (std::size_t pass = 0; pass < kThresholdPasses; ++pass) {
                double lower = 0.0, upper = 0.0;
                std::size_t count = 0;
                for (const double x : data) {
                    if (x < passes.thresholds[pass]) {
                        lower += x;
                        ++count;
                    } else {
                        upper += x;
                    }
                }
                EXPECT_EQ(lower, passes.totals[pass].sum1) << "size " << size << " spread " << spread;
                EXPECT_EQ(upper, passes.totals[pass].sum2) << "size " << size << " spread " << spread;
                EXPECT_EQ(count, passes.totals[pass].count1);
                EXPECT_EQ(size - count, passes.totals[pass].count2);
            }
        }
    }
}

}  // namespace

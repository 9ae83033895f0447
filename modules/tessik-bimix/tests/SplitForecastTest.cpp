#include "tessik/bimix/details/SplitForecast.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::bimix::details::SplitForecast;

// Data no longer than the sample is its own sample: the forecast splits are then those of
// the plain passes, pass for pass, the first one half-way between the extremes.
TEST(SplitForecastTest, ShortDataGivesTheSplitsOfThePlainPasses) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> low(0.0, 1.0), high(6.0, 2.0);
    std::vector<double> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = i % 3 == 0 ? low(rng) : high(rng);
    const auto [smallest, largest] = std::minmax_element(data.begin(), data.end());

    const SplitForecast forecast(data, *smallest, *largest, 6);
    ASSERT_EQ(forecast.passes(), 6u);
    double c1 = *smallest, c2 = *largest;
    for (std::size_t pass = 0; pass < 6; ++pass) {
        EXPECT_EQ(forecast.split(pass), c1 / 2 + c2 / 2) << "pass " << pass;
        double sum1 = 0.0, sum2 = 0.0;
        std::size_t count1 = 0;
        for (const double x : data) {
            if (std::abs(x - c2) > std::abs(x - c1)) {
                sum1 += x;
                ++count1;
            } else {
                sum2 += x;
            }
        }
        c1 = sum1 / static_cast<double>(count1);
        c2 = sum2 / static_cast<double>(data.size() - count1);
    }
}

// Long data is sampled evenly, and counts in a range are scaled back to the whole.
TEST(SplitForecastTest, CountsInARangeScaleTheSampleToTheData) {
    std::mt19937_64 rng(13);
    std::uniform_int_distribution<int> digit(0, 9);
    std::vector<double> data(100 * SplitForecast::kSampleSize);
    for (double& x : data) x = digit(rng);
    const SplitForecast forecast(data, 0.0, 9.0, 1);
    EXPECT_EQ(forecast.valuesBetween(0.0, 10.0), data.size());
    // 3, 4 and 5: three tenths, within four standard errors of the sample.
    EXPECT_NEAR(static_cast<double>(forecast.valuesBetween(3.0, 6.0)), 0.3 * static_cast<double>(data.size()),
                0.03 * static_cast<double>(data.size()));
    EXPECT_EQ(forecast.valuesBetween(9.5, 20.0), 0u);
}

}  // namespace

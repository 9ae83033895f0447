#include "tessik/bimix/Bimix.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::bimix::Bimix;
using tessik::bimix::BimixResult;

struct FitCase {
    const char* name;
    int passes;
    std::vector<double> data;
    BimixResult expected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ReturnsCentresInAscendingOrder) {
    const auto& c = GetParam();
    const BimixResult result = Bimix(c.passes).fit(c.data);
    EXPECT_EQ(result.centroid1, c.expected.centroid1);
    EXPECT_EQ(result.centroid2, c.expected.centroid2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitTest,
    ::testing::Values(FitCase{"Empty", 10, {}, {0.0, 0.0}},
                      FitCase{"OneValueRepeated", 10, {4.5, 4.5, 4.5}, {4.5, 4.5}},
                      FitCase{"NoPassGivesExtremes", 0, {3.0, -2.0, 8.0, 1.0}, {-2.0, 8.0}},
                      FitCase{"NegativeCountMakesNoPass", -3, {3.0, -2.0, 8.0, 1.0}, {-2.0, 8.0}},
                      FitCase{"HalfWayJoinsUpper", 10, {0.0, 5.0, 10.0}, {0.0, 7.5}},
                      FitCase{"HalfWayOfStartCentres", 10, {1.0, 2.0, 9.0, 10.0, 5.5}, {1.5, 49.0 / 6.0}},
                      FitCase{"TwoClearGroups", 10, {1.0, 2.0, 3.0, 10.0, 11.0, 12.0}, {2.0, 11.0}},
                      FitCase{"TwoClearGroupsOnePass", 1, {1.0, 2.0, 3.0, 10.0, 11.0, 12.0}, {2.0, 11.0}},
                      // Some 2^31 passes, of which all but the first few repeat the same centres.
                      FitCase{"MostPassesAllowed", std::numeric_limits<std::int32_t>::max(), {1.0, 2.0, 3.0, 10.0, 11.0, 12.0},
                              {2.0, 11.0}},
                      // The first pass leaves 10 half-way (upper); the second moves it down.
                      FitCase{"FirstPass", 1, {0.0, 9.0, 9.0, 9.0, 10.0, 20.0}, {6.75, 15.0}},
                      FitCase{"SecondPassMovesAValue", 2, {0.0, 9.0, 9.0, 9.0, 10.0, 20.0}, {37.0 / 5.0, 20.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// 18 copies of 0.1 sum to slightly more than 18 * 0.1, so the lower group's mean ends
// above the one value of the upper group, which lies one step above 0.1.
TEST(BimixTest, SwapsCentresThatRoundingLeftOutOfOrder) {
    const double above = std::nextafter(0.1, 1.0);
    std::vector<double> data(18, 0.1);
    data.push_back(above);
    double sum = 0.0;
    for (int i = 0; i < 18; ++i) sum += 0.1;
    ASSERT_GT(sum / 18, above);

    const BimixResult result = Bimix(1).fit(data);
    EXPECT_EQ(result.centroid1, above);
    EXPECT_EQ(result.centroid2, sum / 18);
}

}  // namespace

namespace {

// The algorithm written out plainly: real groups, each summed in append order from 0.0.
BimixResult referenceFit(const std::vector<double>& data, int passes) {
    if (data.empty()) return {};
    double c1 = data[0], c2 = data[0];
    for (const double x : data) {
        if (x < c1) c1 = x;
        if (x > c2) c2 = x;
    }
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<double> lower, upper;
        for (const double x : data) (std::fabs(x - c2) > std::fabs(x - c1) ? lower : upper).push_back(x);
        double sum1 = 0.0, sum2 = 0.0;
        for (const double x : lower) sum1 += x;
        for (const double x : upper) sum2 += x;
        if (!lower.empty()) c1 = sum1 / static_cast<double>(lower.size());
        if (!upper.empty()) c2 = sum2 / static_cast<double>(upper.size());
    }
    if (c1 > c2) return {c2, c1};
    return {c1, c2};
}

// Same value, bit for bit (so -0.0 differs from 0.0); any NaN equals any NaN.
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

struct DataKind {
    const char* name;
    std::vector<double> (*make)(std::mt19937_64& rng, std::size_t size);
};

std::vector<double> twoBells(std::mt19937_64& rng, std::size_t size) {
    std::bernoulli_distribution inFirst(0.4);
    std::normal_distribution<double> first(0.0, 1.0), second(5.0, 2.0);
    std::vector<double> data(size);
    for (double& x : data) x = inFirst(rng) ? first(rng) : second(rng);
    return data;
}

// `size` values, each from `draw`.
template <class Draw>
std::vector<double> drawn(std::size_t size, Draw draw) {
    std::vector<double> data(size);
    for (double& x : data) x = draw();
    return data;
}

// Small integers: the sums are exact, so centres often fall exactly half-way between
// values and later passes meet exact ties.
std::vector<double> smallIntegers(std::mt19937_64& rng, std::size_t size) {
    std::uniform_int_distribution<int> value(0, 6);
    return drawn(size, [&] { return value(rng); });
}

// Values of every magnitude and sign, so that adding in another order rounds differently.
std::vector<double> wideMagnitudes(std::mt19937_64& rng, std::size_t size) {
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> data(size);
    for (double& x : data) x = std::ldexp(mantissa(rng), exponent(rng)) + 3.0;
    return data;
}

// One tight cluster with a far outlier: the groups settle only after many passes.
std::vector<double> outlier(std::mt19937_64& rng, std::size_t size) {
    std::normal_distribution<double> bell(1e6, 1e-3);
    std::vector<double> data(size);
    for (double& x : data) x = bell(rng);
    if (size > 0) data[size / 2] = -1e6;
    return data;
}

// Huge values whose sum overflows, some infinities, NaN and signed zeros.
std::vector<double> specials(std::mt19937_64& rng, std::size_t size) {
    const double values[] = {1e308, -1e308, 0.0, -0.0, 1.0, 2.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    std::uniform_int_distribution<int> pick(0, 7), finiteOnly(0, 5);
    const bool finite = rng() % 2 == 0;
    std::vector<double> data(size);
    for (double& x : data) x = values[finite ? finiteOnly(rng) : pick(rng)];
    return data;
}

class MatchesPlainPasses : public ::testing::TestWithParam<DataKind> {};

TEST_P(MatchesPlainPasses, BitForBit) {
    std::mt19937_64 rng(17);
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 65, 257, 1000, 4099};
    for (const std::size_t size : sizes) {
        for (int round = 0; round < 8; ++round) {
            const auto data = GetParam().make(rng, size);
            for (const int passes : {-1, 0, 1, 2, 3, 10, 25, 200}) {
                const BimixResult expected = referenceFit(data, passes);
                const BimixResult actual = Bimix(passes).fit(data);
                ASSERT_TRUE(same(expected.centroid1, actual.centroid1) && same(expected.centroid2, actual.centroid2))
                    << "size " << size << " round " << round << " passes " << passes << ": expected ("
                    << expected.centroid1 << ", " << expected.centroid2 << "), got (" << actual.centroid1 << ", "
                    << actual.centroid2 << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MatchesPlainPasses,
                         ::testing::Values(DataKind{"TwoBells", twoBells}, DataKind{"SmallIntegers", smallIntegers},
                                           DataKind{"WideMagnitudes", wideMagnitudes}, DataKind{"Outlier", outlier},
                                           DataKind{"Specials", specials}),
                         [](const auto& info) { return std::string(info.param.name); });

// Long enough for the passes from bounds to read only the values near the split, chosen
// from a forecast: dense data of one sign (whose groups' magnitudes the bounds take from
// their sums) leaves values near the split open to the bounds, and many passes meet the
// forecast's end.
std::vector<double> uniform(std::mt19937_64& rng, std::size_t size) {
    std::uniform_real_distribution<double> value(0.0, 1.0);
    return drawn(size, [&] { return value(rng); });
}

std::vector<double> negativeUniform(std::mt19937_64& rng, std::size_t size) {
    std::uniform_real_distribution<double> value(-2.0, -1.0);
    return drawn(size, [&] { return value(rng); });
}

class MatchesPlainPassesOnLongData : public ::testing::TestWithParam<DataKind> {};

TEST_P(MatchesPlainPassesOnLongData, BitForBit) {
    std::mt19937_64 rng(29);
    for (const std::size_t size : {std::size_t{16384}, std::size_t{100003}, std::size_t{1} << 20}) {
        for (int round = 0; round < (size > 100003 ? 1 : 3); ++round) {
            const auto data = GetParam().make(rng, size);
            for (const int passes : {3, 10, 40}) {
                if (size > 100003 && passes != 10) continue;
                const BimixResult expected = referenceFit(data, passes);
                const BimixResult actual = Bimix(passes).fit(data);
                ASSERT_TRUE(same(expected.centroid1, actual.centroid1) && same(expected.centroid2, actual.centroid2))
                    << "size " << size << " round " << round << " passes " << passes;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MatchesPlainPassesOnLongData,
                         ::testing::Values(DataKind{"Uniform", uniform}, DataKind{"NegativeUniform", negativeUniform},
                                           DataKind{"TwoBells", twoBells}, DataKind{"SmallIntegers", smallIntegers},
                                           DataKind{"WideMagnitudes", wideMagnitudes}, DataKind{"Outlier", outlier}),
                         [](const auto& info) { return std::string(info.param.name); });

// More values than one chunk of the passes, so the sums run on across chunks.
TEST(BimixTest, MatchesPlainPassesAcrossChunks) {
    std::mt19937_64 rng(23);
    for (auto make : {twoBells, smallIntegers}) {
        const auto data = make(rng, (std::size_t{1} << 20) * 2 + 13);
        const BimixResult expected = referenceFit(data, 10);
        const BimixResult actual = Bimix(10).fit(data);
        EXPECT_TRUE(same(expected.centroid1, actual.centroid1) && same(expected.centroid2, actual.centroid2));
    }
}

}  // namespace

namespace {

// Values put where the pass before the last splits the data, whose groups bounds on that
// pass's centres leave open: `steps` gives each one's distance from the split's half-way
// point in steps of the last bit. They are placed again at the split that their own
// presence gives, until it stays put.
std::vector<double> withValuesAtTheSplit(std::vector<double> data, int passes, const std::vector<int>& steps) {
    const std::size_t first = data.size() / 3;
    for (std::size_t i = 0; i < steps.size(); ++i) data.insert(data.begin() + first + i * 997, 0.5);
    for (int round = 0; round < 4; ++round) {
        const BimixResult start = referenceFit(data, passes - 2);
        const double halfWay = start.centroid1 / 2 + start.centroid2 / 2;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            double x = halfWay;
            for (int step = 0; step < std::abs(steps[i]); ++step) x = std::nextafter(x, steps[i] < 0 ? 0.0 : 2.0);
            data[first + i * 997] = x;
        }
    }
    return data;
}

// The open groups at the pass before the last are settled in the same reading as the last
// pass, with one last pass for each way they may fall: each way must be the one chosen
// when it holds, whether the open values join the lower group, the upper one or both.
TEST(BimixTest, MatchesPlainPassesWithValuesAtTheSplitBeforeTheLastPass) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    const std::vector<std::vector<int>> placements = {{0}, {-1}, {1}, {-40}, {40}, {0, 0}, {-3, 3}, {-2, 0, 2},
                                                      {-5, -1, 1, 5}};
    for (const int passes : {4, 10}) {
        for (const auto& steps : placements) {
            const auto data = withValuesAtTheSplit(drawn(60000, [&] { return value(rng); }), passes, steps);
            const BimixResult expected = referenceFit(data, passes);
            const BimixResult actual = Bimix(passes).fit(data);
            EXPECT_TRUE(same(expected.centroid1, actual.centroid1) && same(expected.centroid2, actual.centroid2))
                << passes << " passes, " << steps.size() << " values, the first " << steps[0] << " steps off";
        }
    }
}

}  // namespace

#include "tessik/bimix/details/SplitWindow.hpp"

#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tessik/bimix/details/ApproximatePass.hpp"

namespace {

using tessik::bimix::details::addApproximateTotals;
using tessik::bimix::details::addToWindow;
using tessik::bimix::details::ApproximateTotals;
using tessik::bimix::details::CentreBounds;
using tessik::bimix::details::narrowWindow;
using tessik::bimix::details::Split;
using tessik::bimix::details::SplitWindow;

// Lengths around the vector widths and the block the window keeps its values in.
const std::size_t kSizes[] = {0, 1, 3, 4, 5, 7, 8, 9, 17, 2047, 2048, 2049, 4100, 9001};

// Small integers 0 to 9: sums are exact in any order, so they compare exactly.
std::vector<double> smallIntegers(std::mt19937_64& rng, std::size_t size) {
    std::uniform_int_distribution<int> value(0, 9);
    std::vector<double> data(size);
    for (double& x : data) x = value(rng);
    return data;
}

// The window over [from, to) written out plainly.
SplitWindow plainWindow(const std::vector<double>& data, double from, double to) {
    SplitWindow window;
    window.from = from;
    window.to = to;
    for (const double x : data) {
        if (x < from) {
            window.sumBelow += x;
            ++window.countBelow;
        } else if (x < to) {
            window.inside.push_back(x);
        } else {
            window.sumAbove += x;
        }
    }
    return window;
}

void expectSameWindow(const SplitWindow& expected, const SplitWindow& actual, std::size_t size) {
    EXPECT_EQ(expected.inside, actual.inside) << "size " << size;
    EXPECT_EQ(expected.countBelow, actual.countBelow) << "size " << size;
    EXPECT_EQ(expected.sumBelow, actual.sumBelow) << "size " << size;
    EXPECT_EQ(expected.sumAbove, actual.sumAbove) << "size " << size;
}

// Fed in two chunks, so the kept values must run on in order across lanes, blocks and chunks.
TEST(SplitWindowTest, KeepsTheValuesInsideInDataOrderAndSumsThoseOutside) {
    std::mt19937_64 rng(3);
    for (const std::size_t size : kSizes) {
        const auto data = smallIntegers(rng, size);
        SplitWindow window;
        window.from = 3.0;  // values 3 to 5 are inside, the window's end excluded
        window.to = 6.0;
        addToWindow(std::span<const double>(data).first(size / 3), window);
        addToWindow(std::span<const double>(data).subspan(size / 3), window);
        expectSameWindow(plainWindow(data, 3.0, 6.0), window, size);
    }
}

// The reading that also makes a pass gives the window and the pass's totals of each alone.
TEST(SplitWindowTest, PassMadeInTheSameReadingMatchesAPassOfItsOwn) {
    std::mt19937_64 rng(5);
    // Centres 1 and 6.5: values up to 3 are lower, from 4 on upper, none half-way.
    const Split split(CentreBounds::at(1.0, 6.5));
    ASSERT_TRUE(split.fast.usable);
    for (const std::size_t size : kSizes) {
        const auto data = smallIntegers(rng, size);
        SplitWindow window;
        window.from = 5.0;  // a window away from the pass's split
        window.to = 8.0;
        ApproximateTotals totals;
        addToWindow(std::span<const double>(data).first(size / 3), window, split, totals);
        addToWindow(std::span<const double>(data).subspan(size / 3), window, split, totals);
        expectSameWindow(plainWindow(data, 5.0, 8.0), window, size);

        ApproximateTotals alone;
        addApproximateTotals(data, split, alone);
        EXPECT_EQ(alone.count1, totals.count1) << "size " << size;
        EXPECT_EQ(alone.sum1, totals.sum1) << "size " << size;
        EXPECT_EQ(alone.sum2, totals.sum2) << "size " << size;
        EXPECT_EQ(totals.uncertain, 0u) << "size " << size;
    }
}

// Narrowed in place, from either side or both, a window is the one set aside with the
// narrower bounds from the start; bounds that would widen it stay.
TEST(SplitWindowTest, NarrowsInPlaceToTheWindowOfItsNewBounds) {
    struct Narrowing {
        double from, to;          // asked for
        double keptFrom, keptTo;  // the bounds that result
    };
    const Narrowing cases[] = {{3.0, 6.0, 3.0, 6.0}, {4.0, 6.0, 4.0, 6.0}, {2.0, 5.0, 3.0, 5.0},
                               {4.0, 5.0, 4.0, 5.0}, {5.0, 5.0, 5.0, 5.0}, {0.0, 9.0, 3.0, 6.0}};
    std::mt19937_64 rng(7);
    for (const std::size_t size : kSizes) {
        const auto data = smallIntegers(rng, size);
        for (const Narrowing& c : cases) {
            SplitWindow window = plainWindow(data, 3.0, 6.0);
            narrowWindow(window, c.from, c.to);
            EXPECT_EQ(window.from, c.keptFrom);
            EXPECT_EQ(window.to, c.keptTo);
            expectSameWindow(plainWindow(data, c.keptFrom, c.keptTo), window, size);
        }
    }
}

}  // namespace

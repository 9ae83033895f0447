#include "tessik/bimix/details/SplitWindow.hpp"

#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessik::bimix::details::addToWindow;
using tessik::bimix::details::SplitWindow;

// Lengths around the vector width and the block the window keeps its values in, fed in
// two chunks, so the kept values must run on in order across lanes, blocks and chunks.
TEST(SplitWindowTest, KeepsTheValuesInsideInDataOrderAndCountsThoseBelow) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> value(0, 9);
    for (const std::size_t size : {0, 1, 3, 4, 5, 2047, 2048, 2049, 4100, 9001}) {
        std::vector<double> data(size);
        for (double& x : data) x = value(rng);
        SplitWindow window;
        window.from = 3.0;  // values 3 to 5 are inside, the window's end excluded
        window.to = 6.0;
        addToWindow(std::span<const double>(data).first(size / 3), window);
        addToWindow(std::span<const double>(data).subspan(size / 3), window);

        std::vector<double> inside;
        double sumBelow = 0.0;
        std::size_t countBelow = 0;
        for (const double x : data) {
            if (x < 3.0) {
                sumBelow += x;  // small integers: exact in any order
                ++countBelow;
            } else if (x < 6.0) {
                inside.push_back(x);
            }
        }
        EXPECT_EQ(window.inside, inside) << "size " << size;
        EXPECT_EQ(window.countBelow, countBelow) << "size " << size;
        EXPECT_EQ(window.sumBelow, sumBelow) << "size " << size;
    }
}

}  // namespace

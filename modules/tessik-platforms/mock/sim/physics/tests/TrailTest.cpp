#include <gtest/gtest.h>

#include <vector>

#include "sim/physics/Trail.hpp"

namespace {

using tessik::sim::SimPose;
using tessik::sim::Trail;

// The x of every pose kept, after steps 1..n recorded as x = step.
std::vector<float> afterSteps(Trail& trail, int from, int to) {
    for (int step = from; step <= to; ++step) {
        trail.push({static_cast<float>(step), 0, 0});
    }
    std::vector<float> xs;
    for (const SimPose& pose : trail.poses()) {
        xs.push_back(pose.x);
    }
    return xs;
}

struct ThinCase {
    std::size_t limit;
    int steps;
    std::vector<float> kept;
    std::size_t stride;
};

class TrailThinningTest : public ::testing::TestWithParam<ThinCase> {};

TEST_P(TrailThinningTest, KeepsEvenlySpacedStepsAndTheNewestWithinItsLimit) {
    const ThinCase& c = GetParam();
    Trail trail(c.limit);
    EXPECT_EQ(afterSteps(trail, 1, c.steps), c.kept);
    EXPECT_EQ(trail.stride(), c.stride);
    EXPECT_EQ(trail.steps(), static_cast<std::uint64_t>(c.steps));
    EXPECT_LE(trail.size(), trail.limit());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TrailThinningTest,
    ::testing::Values(ThinCase{4, 4, {1, 2, 3, 4}, 1},         // full, not yet thinned
                      ThinCase{4, 5, {2, 4, 5}, 2},            // the newest between two kept steps
                      ThinCase{4, 6, {2, 4, 6}, 2},            //
                      ThinCase{4, 9, {4, 8, 9}, 4},            // thinned twice
                      ThinCase{2, 7, {4, 7}, 4},               // the smallest limit
                      ThinCase{0, 3, {2, 3}, 2}));             // raised to the smallest

TEST(TrailTest, ALowerLimitThinsAtOnceAndKeepsTheNewest) {
    Trail trail(100);
    afterSteps(trail, 1, 7);
    trail.setLimit(3);
    EXPECT_EQ(afterSteps(trail, 8, 7), (std::vector<float>{4, 7}));
    EXPECT_EQ(trail.stride(), 4u);
    EXPECT_EQ(afterSteps(trail, 8, 8), (std::vector<float>{4, 8}));
}

TEST(TrailTest, ClearingStartsTheSpacingAgain) {
    Trail trail(2);
    afterSteps(trail, 1, 10);
    trail.clear();
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(trail.stride(), 1u);
    EXPECT_EQ(afterSteps(trail, 1, 2), (std::vector<float>{1, 2}));
}

TEST(TrailTest, RecordingWithinTheLimitNeverMovesThePoses) {
    Trail trail(1000);
    trail.push({});
    const SimPose* first = trail.poses().data();
    afterSteps(trail, 2, 5000);
    EXPECT_EQ(trail.poses().data(), first) << "the room was taken when the trail was made";
}

struct SpacingCase {
    std::size_t count, most;
    std::vector<std::size_t> picked;
};

class EvenlySpacedTest : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(EvenlySpacedTest, PicksEveryStrideAndTheLast) {
    const SpacingCase& c = GetParam();
    EXPECT_EQ(tessik::sim::evenlySpaced(c.count, c.most), c.picked);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, EvenlySpacedTest,
    ::testing::Values(SpacingCase{0, 5, {}},                      // nothing to pick
                      SpacingCase{1, 5, {0}},                     //
                      SpacingCase{5, 5, {0, 1, 2, 3, 4}},         // all fit
                      SpacingCase{9, 5, {0, 2, 4, 6, 8}},         // the stride lands on the last
                      SpacingCase{10, 5, {0, 3, 6, 9}},           // ... and here too, with room to spare
                      SpacingCase{11, 5, {0, 3, 6, 9, 10}},       // the last added after the stride's
                      SpacingCase{7, 0, {0, 6}}));                // fewer than two taken as two

}  // namespace

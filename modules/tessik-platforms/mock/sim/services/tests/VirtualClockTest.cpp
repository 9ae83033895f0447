// The virtual clock moves only on advance, and steps the attached simulator in slices no
// longer than the state's cap.

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SimApiFixture.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/VirtualClock.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::fullAhead;

class VirtualClockTest : public tessik::sim::testing::MockStateTest {
protected:
    std::shared_ptr<VirtualClock> clock = VirtualClock::create();
    Simulation simulation{DriveConfig{}};
};

struct Advance {
    double seconds;
    std::size_t steps;  // of equal length seconds / steps
};

class AdvanceSliceTest : public VirtualClockTest, public ::testing::WithParamInterface<Advance> {};

TEST_P(AdvanceSliceTest, StepsInEqualSlicesUpToTheCap) {
    simulation.attach(clock);
    fullAhead(state);
    clock->advance(GetParam().seconds);
    EXPECT_DOUBLE_EQ(clock->now(), GetParam().seconds);
    ASSERT_EQ(simulation.trail().size(), GetParam().steps);

    // The same steps made by hand give the same pose.
    DriveSimulator reference{DriveConfig{}};
    reference.setMotorPercent(0, 100);
    reference.setMotorPercent(1, 100);
    for (std::size_t i = 0; i < GetParam().steps; ++i) {
        reference.step(static_cast<float>(GetParam().seconds / static_cast<double>(GetParam().steps)));
    }
    EXPECT_NEAR(simulation.pose().x, reference.pose().x, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Durations, AdvanceSliceTest,
                         ::testing::Values(Advance{1.0, 20}, Advance{0.05, 1}, Advance{0.12, 3}, Advance{0.01, 1},
                                           Advance{10.0, 200}, Advance{0.0, 0}));

TEST_F(VirtualClockTest, ReadsBetweenAdvancesDoNotStep) {
    simulation.attach(clock);
    clock->advance(0.1);
    const auto steps = simulation.trail().size();
    state.analogValue(0);
    state.gyroZ();
    state.advanceSimulation();
    EXPECT_EQ(simulation.trail().size(), steps);
}

TEST_F(VirtualClockTest, AClockTheStateDoesNotUseOnlyMovesItsTime) {
    simulation.attach();  // real-time clock
    EXPECT_FALSE(clock->inUse());
    const auto steps = simulation.trail().size();
    clock->advance(1.0);
    EXPECT_DOUBLE_EQ(clock->now(), 1.0);
    EXPECT_EQ(simulation.trail().size(), steps);
}

TEST_F(VirtualClockTest, IsInUseWhileTheStateHoldsItsSource) {
    simulation.attach(clock);
    EXPECT_TRUE(clock->inUse());
    simulation.detach();
    EXPECT_FALSE(clock->inUse());

    simulation.attach(clock);
    tessik::sim::resetMockPlatform();
    EXPECT_FALSE(clock->inUse());
}

TEST_F(VirtualClockTest, RefusesTimeThatIsNotAFiniteForwardMove) {
    for (const double bad : {-0.1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             std::nextafter(VirtualClock::kMaxAdvance, 1e300), 1e18, 1e300}) {
        EXPECT_THROW(clock->advance(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(clock->now(), 0.0);
}

TEST_F(VirtualClockTest, ContinuesFromItsOwnTimeAcrossAttachments) {
    clock->advance(3.0);
    simulation.attach(clock);
    fullAhead(state);
    clock->advance(0.05);
    // One slice of 0.05 s, not three seconds capped.
    ASSERT_EQ(simulation.trail().size(), 1u);
    DriveSimulator reference{DriveConfig{}};
    reference.setMotorPercent(0, 100);
    reference.setMotorPercent(1, 100);
    reference.step(0.05f);
    EXPECT_FLOAT_EQ(simulation.pose().x, reference.pose().x);
}

TEST_F(VirtualClockTest, AnInterruptionEndsAnAdvanceAtTheSliceItChecksBefore) {
    simulation.attach(clock);
    int checks = 0;
    const auto interrupt = [&checks] {
        if (++checks == 2) {
            throw std::runtime_error("interrupted");
        }
    };
    EXPECT_THROW(clock->advance(VirtualClock::kMaxAdvance, interrupt), std::runtime_error);
    const auto stepped = 2 * VirtualClock::kSlicesPerCheck - 1;
    EXPECT_EQ(simulation.trail().size(), static_cast<std::size_t>(stepped));
    EXPECT_DOUBLE_EQ(clock->now(), static_cast<double>(stepped) * VirtualClock::kMaxSlice);
}

TEST_F(VirtualClockTest, WithoutASimulatorTheLongestAdvanceIsOneMove) {
    int checks = 0;
    clock->advance(VirtualClock::kMaxAdvance, [&checks] { ++checks; });
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(clock->now(), VirtualClock::kMaxAdvance);
}

class ReadCostTest : public VirtualClockTest {
protected:
    static constexpr double kCost = 0.001;

    void SetUp() override {
        clock->setReadCost(kCost);
        simulation.attach(clock);
        fullAhead(state);
    }
};

TEST_F(ReadCostTest, EveryReadMovesTheClockAndStepsTheSimulatorByTheCost) {
    for (int i = 0; i < 10; ++i) {
        state.analogValue(0);
    }
    EXPECT_DOUBLE_EQ(clock->now(), 10 * kCost);
    ASSERT_EQ(simulation.trail().size(), 10u);

    DriveSimulator reference{DriveConfig{}};
    reference.setMotorPercent(0, 100);
    reference.setMotorPercent(1, 100);
    for (int i = 0; i < 10; ++i) {
        reference.step(static_cast<float>(kCost));
    }
    EXPECT_FLOAT_EQ(simulation.pose().x, reference.pose().x);
}

TEST_F(ReadCostTest, AnAdvanceMovesExactlyItsSecondsAndTheNextReadCosts) {
    state.gyroZ();
    clock->advance(0.12);
    EXPECT_DOUBLE_EQ(clock->now(), kCost + 0.12);
    EXPECT_EQ(simulation.trail().size(), 1u + 3u);  // the read's step, then three slices
    state.gyroZ();
    EXPECT_DOUBLE_EQ(clock->now(), 2 * kCost + 0.12);
}

TEST_F(ReadCostTest, ReadsStopAtTheReadLimitButAdvanceDoesNot) {
    clock->setReadLimit(0.0025);
    for (int i = 0; i < 10; ++i) {
        state.analogValue(0);
    }
    EXPECT_EQ(clock->now(), 0.0025);
    EXPECT_EQ(simulation.trail().size(), 3u);
    clock->advance(0.05);
    EXPECT_DOUBLE_EQ(clock->now(), 0.0525);
}

struct ReadCostCase {
    double seconds;
    bool accepted;
};

class ReadCostRangeTest : public VirtualClockTest, public ::testing::WithParamInterface<ReadCostCase> {};

TEST_P(ReadCostRangeTest, AcceptsZeroToTheMaximumOnly) {
    if (GetParam().accepted) {
        clock->setReadCost(GetParam().seconds);
        EXPECT_EQ(clock->readCost(), GetParam().seconds);
    } else {
        EXPECT_THROW(clock->setReadCost(GetParam().seconds), std::invalid_argument);
        EXPECT_EQ(clock->readCost(), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Costs, ReadCostRangeTest,
    ::testing::Values(ReadCostCase{0.0, true}, ReadCostCase{1e-4, true}, ReadCostCase{VirtualClock::kMaxReadCost, true},
                      ReadCostCase{-1e-9, false}, ReadCostCase{0.0101, false},
                      ReadCostCase{std::numeric_limits<double>::quiet_NaN(), false},
                      ReadCostCase{std::numeric_limits<double>::infinity(), false}));

}  // namespace

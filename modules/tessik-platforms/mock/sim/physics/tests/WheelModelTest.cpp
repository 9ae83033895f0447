// A simulated wheel against its motor: no faster than the motor gives at 100 %, coasting
// under its friction when the motor is off, and the speed it settles at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/WheelModel.hpp"

namespace {

using namespace tessik::sim;

constexpr float kDt = 0.01f;

// Runs `sim` for `seconds` in steps of kDt; the fastest wheel 0 turned on the way.
float run(DriveSimulator& sim, float seconds) {
    float fastest = 0.0f;
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
        sim.step(kDt);
        fastest = std::max(fastest, std::fabs(sim.state.wheelRate[0]));
    }
    return fastest;
}

struct LimitCase {
    std::string name;
    std::function<void(DriveSimulator&)> command;
    bool againstFriction;  // a drive command, which friction slows like the 100 % one; a move's control does not
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class MotorLimitTest : public ::testing::TestWithParam<LimitCase> {};

// max_wheel_rate is what the motor gives at 100 %: a velocity command or a move asking
// for more than four times that turns the wheel no faster, and a drive command settles
// where the 100 % one does.
TEST_P(MotorLimitTest, AWheelTurnsNoFasterThanItsMotorAtFullDrive) {
    DriveSimulator full;
    full.setMotorPercent(0, 100);
    const float fullRate = run(full, 5.0f);

    DriveSimulator sim;
    GetParam().command(sim);
    const float fastest = run(sim, 5.0f);
    EXPECT_LE(fastest, sim.config.maxWheelRate);
    EXPECT_GT(fastest, 0.9f * fullRate) << "it still runs at about full speed";
    if (GetParam().againstFriction) {
        EXPECT_NEAR(std::fabs(sim.state.wheelRate[0]), fullRate, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MotorLimitTest,
    ::testing::Values(LimitCase{"Velocity", [](DriveSimulator& s) { s.setMotorVelocity(0, 20000); }, true},
                      LimitCase{"VelocityBackward", [](DriveSimulator& s) { s.setMotorVelocity(0, -20000); }, true},
                      LimitCase{"LargestVelocity",
                                [](DriveSimulator& s) {
                                    s.setMotorVelocity(0, std::numeric_limits<std::int32_t>::max());
                                },
                                true},
                      LimitCase{"Move", [](DriveSimulator& s) { s.moveMotorTo(0, 20000, 1000000); }, false}),
    [](const auto& info) { return info.param.name; });

// From a steady full speed, with the motor off only friction acts: dw/dt = -b w - c, so
// w(t) = (w0 + c/b) e^(-bt) - c/b, the wheel stops at T = ln(1 + b w0 / c) / b, having
// turned (w0 + c/b)(1 - e^(-bT)) / b - c T / b.
TEST(CoastTest, AWheelWhoseMotorIsOffCoastsUnderItsFrictionAlone) {
    DriveSimulator sim;
    sim.setMotorPercent(0, 100);
    run(sim, 5.0f);
    const double w0 = sim.state.wheelRate[0];
    const double b = sim.config.viscousFriction;
    const double c = sim.config.coulombFriction;
    const double stop = std::log(1.0 + b * w0 / c) / b;
    const double turn = (w0 + c / b) * (1.0 - std::exp(-b * stop)) / b - c * stop / b;

    sim.coastMotor(0);
    const float from = sim.state.wheelAngle[0];
    int steps = 0;
    while (sim.state.wheelRate[0] != 0.0f && steps < 100000) {
        sim.step(kDt);
        ++steps;
    }
    EXPECT_NEAR(steps * kDt, stop, 0.01 * stop);
    EXPECT_NEAR(sim.state.wheelAngle[0] - from, turn, 0.01 * turn);
    run(sim, 1.0f);
    EXPECT_EQ(sim.state.wheelRate[0], 0.0f) << "stays at rest";
}

TEST(CoastTest, ABrakeStopsTheWheelWhereCoastingRollsOn) {
    DriveSimulator coasting, braking;
    for (DriveSimulator* sim : {&coasting, &braking}) {
        sim->setMotorPercent(0, 100);
        run(*sim, 5.0f);
    }
    const float coastFrom = coasting.state.wheelAngle[0];
    const float brakeFrom = braking.state.wheelAngle[0];
    coasting.coastMotor(0);
    braking.setMotorPercent(0, 0);
    run(coasting, 10.0f);
    run(braking, 10.0f);
    EXPECT_LT(braking.state.wheelAngle[0] - brakeFrom, 0.1f * (coasting.state.wheelAngle[0] - coastFrom));

    // A new command takes the motor back.
    coasting.setMotorPercent(0, 50);
    run(coasting, 1.0f);
    EXPECT_GT(coasting.state.wheelRate[0], 5.0f);
}

struct TopCase {
    std::string name;
    float viscous;
    float coulomb;
};

void PrintTo(const TopCase& c, std::ostream* os) { *os << c.name; }

class TopWheelRateTest : public ::testing::TestWithParam<TopCase> {};

// The settled rate that a long run at 100 % reaches, step by step.
TEST_P(TopWheelRateTest, IsWhereAFullDriveSettles) {
    DriveConfig robot;
    robot.viscousFriction = GetParam().viscous;
    robot.coulombFriction = GetParam().coulomb;
    DriveSimulator sim(robot);
    sim.setMotorPercent(0, 100);
    for (int i = 0; i < 400; ++i) {
        sim.step(0.05f);
    }
    EXPECT_NEAR(topWheelRate(robot, 0.05f), sim.state.wheelRate[0], 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Frictions, TopWheelRateTest,
                         ::testing::Values(TopCase{"Default", 0.5f, 1.0f}, TopCase{"Frictionless", 0.0f, 0.0f},
                                           TopCase{"Sticky", 2.0f, 60.0f}, TopCase{"HeldAtRest", 0.5f, 1000.0f}),
                         [](const auto& info) { return info.param.name; });

TEST(TopWheelRateTest, WithoutFrictionIsTheMotorsFullRate) {
    DriveConfig robot;
    robot.viscousFriction = 0;
    robot.coulombFriction = 0;
    EXPECT_FLOAT_EQ(topWheelRate(robot, 0.05f), robot.maxWheelRate);
}

}  // namespace

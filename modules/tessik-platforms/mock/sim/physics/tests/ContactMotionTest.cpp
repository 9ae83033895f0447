// The robot against walls, as a rigid body: what it does at a wall, and that the loop
// period does not decide it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/ContactMotion.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Separation.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::boxRobot;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// A robot at `start` among `walls`, its motors 0 to 3 at these percents.
DriveSimulator driving(DriveConfig robot, std::vector<WorldShape> walls, const SimPose& start,
                       std::array<int, 4> motors) {
    robot.world.shapes = std::move(walls);
    DriveSimulator sim(robot);
    sim.placeAt(start);
    for (std::uint8_t port = 0; port < 4; ++port) {
        sim.setMotorPercent(port, motors[port]);
    }
    return sim;
}

void run(DriveSimulator& sim, float seconds, float period) {
    for (int i = 0, steps = static_cast<int>(std::lround(seconds / period)); i < steps; ++i) {
        sim.step(period);
    }
}

// A footprint 55 cm long whose pose point lies 15 cm off its centre (a fuzz finding's).
DriveConfig longOffCentreRobot() {
    DriveConfig robot = boxRobot(55.4f, 10.3f);
    robot.pivotX = 14.0f;
    robot.pivotY = 4.9f;
    return robot;
}

float degreesTurned(const SimPose& from, const SimPose& to) { return wrapAngle(to.heading - from.heading) / kDegree; }

TEST(ContactMotionTest, DrivingStraightAtAWallStopsFlushWithTheHeadingKept) {
    // A footprint 30 cm long centred on the pose point stops with the pose 15 cm short
    // of the wall along x = 50.
    DriveSimulator sim = driving(boxRobot(30, 20), {wall(50, -100, 50, 100)}, {0, 0, 0}, {60, 60, 0, 0});
    run(sim, 3, 0.02f);
    EXPECT_NEAR(sim.pose().x, 35, 0.01);
    EXPECT_NEAR(sim.pose().y, 0, 1e-4);
    EXPECT_NEAR(sim.pose().heading, 0, 1e-5);
    EXPECT_TRUE(sim.touching());
    EXPECT_EQ(sim.state.contactLog.count(), 1u);
}

TEST(ContactMotionTest, StepsClearOfEveryWallMoveExactlyAsInOpenSpace) {
    // The same circle (18.75 cm about (100, 68.75), no footprint corner more than 13.5 cm
    // from the pose point) with walls within a centimetre of its way and with none: every
    // pose the same, bit for bit.
    const SimPose start{100, 50, 0};
    DriveSimulator open = driving(boxRobot(20, 18), {}, start, {30, 70, 0, 0});
    DriveSimulator walled = driving(boxRobot(20, 18), {}, start, {30, 70, 0, 0});
    walled.setWorld({0, 0, {wall(0, 36, 300, 36), wall(134.5f, 0, 134.5f, 200, 3)}});
    for (int i = 0; i < 2000; ++i) {
        const float dt = i % 3 == 0 ? 0.05f : 0.013f;
        open.step(dt);
        walled.step(dt);
        ASSERT_EQ(open.pose().x, walled.pose().x) << "step " << i;
        ASSERT_EQ(open.pose().y, walled.pose().y) << "step " << i;
        ASSERT_EQ(open.pose().heading, walled.pose().heading) << "step " << i;
        ASSERT_EQ(open.yawRate(), walled.yawRate()) << "step " << i;
    }
    EXPECT_EQ(walled.state.contactLog.count(), 0u) << "the circle keeps clear of both walls";
}

struct ApproachCase {
    std::string name;
    float offNormal;     // degrees between the heading and the wall's normal
    float maxTurn;       // degrees the heading may change in the 2 s after the hit
    float minSlide;      // cm/s along the wall, at the least, after it
    float maxSlide;
};

class ApproachTest : public ::testing::TestWithParam<ApproachCase> {};

// Straight at the wall along y = 100, from below, turned off its normal (clockwise, so
// toward +x).
TEST_P(ApproachTest, TheWallTakesTheMotionIntoItAndTheRestGoesOn) {
    const ApproachCase& c = GetParam();
    const float heading = (90 - c.offNormal) * kDegree;
    DriveSimulator sim = driving(DriveConfig{}, {wall(-500, 100, 500, 100)}, {0, 60, heading}, {60, 60, 0, 0});
    while (!sim.touching() && sim.state.time < 5) {
        sim.step(0.02f);
    }
    ASSERT_TRUE(sim.touching());
    const SimPose hit = sim.pose();
    run(sim, 2, 0.02f);
    const SimPose after = sim.pose();
    const float turned = degreesTurned(hit, after);
    EXPECT_LE(std::fabs(turned), c.maxTurn);
    // Between parallel to the wall, the way it slides, and flush against it: never
    // turned round.
    EXPECT_GE(after.heading, -1 * kDegree);
    EXPECT_LE(after.heading, 91 * kDegree);
    const float slide = (after.x - hit.x) / 2;
    EXPECT_GE(slide, c.minSlide);
    EXPECT_LE(slide, c.maxSlide);
    EXPECT_TRUE(sim.touching()) << "still pushing against the wall";
}

INSTANTIATE_TEST_SUITE_P(
    Angles, ApproachTest,
    ::testing::Values(
        // Near head-on: held, or yawing slowly about the touching corner.
        ApproachCase{"TwoDegrees", 2, 5, -0.5f, 1},
        // Glancing: slides along the wall the way it points.
        ApproachCase{"SixtyDegrees", 60, 60, 5, 40}),
    [](const auto& info) { return info.param.name; });

struct Program {
    std::string name;
    DriveConfig robot;
    std::vector<WorldShape> walls;
    SimPose start;
    std::array<int, 4> motors;
    float seconds;
};

DriveConfig fourWheelRobot() {
    DriveConfig robot;
    robot.layout = DriveLayout::FourWheel;
    return robot;
}

class SliceTest : public ::testing::TestWithParam<Program> {};

// The same program with a 0.01, 0.02 and 0.05 s loop ends within 3 degrees and 2 % of the
// distance driven of each other, contacts and all.
TEST_P(SliceTest, TheLoopPeriodDoesNotDecideTheOutcome) {
    const Program& p = GetParam();
    std::vector<DriveSimulator> runs;
    for (const float period : {0.01f, 0.02f, 0.05f}) {
        runs.push_back(driving(p.robot, p.walls, p.start, p.motors));
        run(runs.back(), p.seconds, period);
        EXPECT_GT(runs.back().state.contactLog.count(), 0u) << "period " << period;
    }
    for (const DriveSimulator& other : {std::cref(runs[1]), std::cref(runs[2])}) {
        const float apart = std::hypot(other.pose().x - runs[0].pose().x, other.pose().y - runs[0].pose().y);
        EXPECT_LE(apart, 0.02 * runs[0].state.distance) << other.state.time;
        EXPECT_LE(std::fabs(degreesTurned(runs[0].pose(), other.pose())), 3.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SliceTest,
    ::testing::Values(
        Program{"FiveDegreesOffHeadOn", DriveConfig{}, {wall(-500, 100, 500, 100)}, {0, 40, 85 * kDegree},
                {50, 50, 0, 0}, 6},
        Program{"GlancingThenAlong", DriveConfig{}, {wall(-500, 100, 500, 100)}, {0, 40, 40 * kDegree},
                {60, 60, 0, 0}, 6},
        Program{"CurvingIntoACorner", DriveConfig{}, {wall(0, 100, 300, 100), wall(300, 0, 300, 100)},
                {150, 40, 0.3f}, {55, 70, 0, 0}, 8},
        Program{"AlongAThickWallPastItsEnd", DriveConfig{}, {wall(-100, 103, 100, 103, 6)}, {0, 85, 10 * kDegree},
                {60, 60, 0, 0}, 6},
        // Forward and to the left at once, into the wall on its left.
        Program{"FourWheelsSideways", fourWheelRobot(), {wall(-500, 100, 500, 100)}, {0, 50, 0}, {60, -20, -20, 60},
                4}),
    [](const auto& info) { return info.param.name; });

TEST(ContactMotionTest, TheGyroFeelsTheTurnTheBodyMakes) {
    // Spinning with its long end against a wall: the wall holds part of the turn back,
    // and the yaw rate the gyro reads sums to the heading's change, not the wheels' turn.
    DriveSimulator sim = driving(boxRobot(40, 10), {wall(-100, 0, -100, 200)}, {-88, 100, kPi / 2}, {-50, 50, 0, 0});
    float wheelTurn = 0;
    float gyroTurn = 0;
    float bodyTurn = 0;
    for (int i = 0; i < 100; ++i) {
        const SimPose before = sim.pose();
        sim.step(0.02f);
        gyroTurn += sim.yawRate() * 0.02f;
        bodyTurn += wrapAngle(sim.pose().heading - before.heading);
        wheelTurn += sim.config.wheelRadius / sim.config.trackWidth * (sim.state.wheelRate[1] - sim.state.wheelRate[0]) *
                     0.02f;
    }
    EXPECT_NEAR(gyroTurn, bodyTurn, 1e-4);
    EXPECT_NEAR(sim.imu().heading, bodyTurn, 0.01);
    EXPECT_GT(sim.state.contactLog.count(), 0u);
    EXPECT_GT(std::fabs(wheelTurn - bodyTurn), 0.05f) << "the wall held some of the turn back";
}

TEST(ContactMotionTest, ACornerAgainstAWallScrapesAlongAndPivotsFree) {
    // Driven at 45 degrees into a wall above until the front-left corner meets it, then
    // forward with a turn away from it: the corner scrapes along and the robot comes free.
    DriveSimulator sim = driving(DriveConfig{}, {wall(-500, 100, 500, 100)}, {0, 70, kPi / 4}, {50, 50, 0, 0});
    while (!sim.touching() && sim.state.time < 5) {
        sim.step(0.05f);
    }
    ASSERT_TRUE(sim.touching());
    const SimPose against = sim.pose();
    sim.setMotorPercent(0, 50);
    sim.setMotorPercent(1, 20);
    bool free = false;
    for (int i = 0; i < 20; ++i) {
        sim.step(0.05f);
        free = free || !sim.touching();
    }
    EXPECT_TRUE(free) << "it got free within a second rather than stalling against the wall";
    EXPECT_LT(degreesTurned(against, sim.pose()), -20) << "turning away, as the wheels say";
    EXPECT_GT(sim.pose().x - against.x, 5) << "scraping along the wall the way it was going";
}

// Flush against a wall with both wheels forward, one faster, a robot is held: any turn
// would push a front corner into the wall or need the wheels to back up.
TEST(ContactMotionTest, FlushAgainstAWallWithBothWheelsForwardItIsHeld) {
    DriveSimulator sim = driving(DriveConfig{}, {wall(-500, 100, 500, 100)}, {0, 80, kPi / 2}, {50, 50, 0, 0});
    run(sim, 2, 0.05f);
    ASSERT_TRUE(sim.touching());
    const SimPose against = sim.pose();
    sim.setMotorPercent(0, 50);
    sim.setMotorPercent(1, 20);
    run(sim, 2, 0.05f);
    EXPECT_NEAR(sim.pose().x, against.x, 0.01);
    EXPECT_NEAR(sim.pose().y, against.y, 0.01);
    EXPECT_NEAR(sim.pose().heading, against.heading, 1e-3);
    EXPECT_NEAR(sim.yawRate(), 0, 0.01) << "the gyro feels no turn";
}

TEST(ContactMotionTest, DrivingPastAWallsEndGoesOn) {
    // Sliding along the underside of a thick wall that ends at x = 100: past its end the
    // robot drives on, nothing holding it.
    DriveSimulator sim = driving(DriveConfig{}, {wall(-100, 103, 100, 103, 6)}, {0, 85, 10 * kDegree}, {60, 60, 0, 0});
    run(sim, 5, 0.05f);
    EXPECT_GT(sim.state.contactLog.count(), 0u);
    const SimPose past = sim.pose();
    ASSERT_GT(past.x, 115);
    run(sim, 1, 0.05f);
    EXPECT_GT(std::hypot(sim.pose().x - past.x, sim.pose().y - past.y), 25) << "full speed once free";
}

TEST(ContactMotionTest, ASliverOfAFootprintFarFromItsPivotTurnsAgainstAWall) {
    // Its turning inertia is tiny beside its lever to the pivot; the body stays sound.
    DriveConfig robot = boxRobot(0.02f, 0.02f);
    robot.pivotX = 20.0f;
    robot.pivotY = -20.0f;
    DriveSimulator sim = driving(robot, {wall(0, 10, 100, 10)}, {50, 30, 0}, {100, -100, 0, 0});
    run(sim, 3, 0.05f);
    EXPECT_TRUE(std::isfinite(sim.pose().x) && std::isfinite(sim.pose().y));
    EXPECT_GT(sim.state.contactLog.count(), 0u);
}

TEST(ContactMotionTest, ARobotSpinningFasterThanTheEngineCanFollowIsKnockedOffAWallAndComesToRest) {
    // The fastest spin the checks allow, 50,000 rad/s, swept across a wall: the engine
    // follows the share of it that its steps can carry, the wall knocks the robot along,
    // and the wheels' grip, pushing at their axle, brings it to rest. It is never flung
    // away (700 cm in one step when the engine lost the turn) nor pushed on along the wall
    // by its blocked spin.
    DriveConfig robot = longOffCentreRobot();
    robot.wheelRadius = 0.5f;
    robot.maxWheelRate = 1000.0f;
    robot.trackWidth = 0.02f;
    robot.motorTimeConstant = 0.0f;
    const SimPose start{0, 30, 0};
    DriveSimulator sim = driving(robot, {wall(-500, 0, 500, 0)}, start, {100, -100, 0, 0});
    for (int i = 0; i < 20; ++i) {
        sim.step(0.05f);
        ASSERT_GT(sim.pose().y, 0.0f) << "step " << i << ": through the wall";
        ASSERT_LT(std::hypot(sim.pose().x - start.x, sim.pose().y - start.y), 150.0f) << "step " << i;
    }
    const SimPose settled = sim.pose();
    run(sim, 1, 0.05f);
    EXPECT_NEAR(sim.pose().x, settled.x, 0.01f);
    EXPECT_NEAR(sim.pose().y, settled.y, 0.01f);
}

TEST(ContactMotionTest, AFastLongRobotTurningIntoWallsNeverEndsAStepInsideOne) {
    // 6 m/s on a footprint 55 cm long turning about a point 14 cm off its centre: the
    // engine's solver alone could leave such a robot over 0.01 cm inside a wall.
    DriveConfig robot = longOffCentreRobot();
    robot.wheelRadius = 0.085f;
    robot.maxWheelRate = 73.0f;
    robot.world.width = 300;
    robot.world.height = 200;
    const std::vector<WorldShape> walls{wall(150, 0, 150, 120), wall(40, 160, 260, 130, 4), wall(220, 40, 280, 100)};
    // Full speed ahead, curving both ways, reversing, spinning: 40 steps of each in turn.
    const std::array<std::array<int, 4>, 5> commands{
        {{100, 100, 0, 0}, {100, 70, 0, 0}, {-100, -80, 0, 0}, {70, 100, 0, 0}, {100, -100, 0, 0}}};
    for (const float heading : {0.3f, 1.9f, -2.5f}) {
        DriveSimulator sim = driving(robot, walls, {60, 60, heading}, commands[0]);
        for (int i = 0; i < 1000; ++i) {
            const auto& motors = commands[static_cast<std::size_t>(i / 40) % commands.size()];
            sim.setMotorPercent(0, motors[0]);
            sim.setMotorPercent(1, motors[1]);
            sim.step(i % 2 == 0 ? 0.05f : 0.031f);
            const FootprintBox box = footprintBox(sim.pose(), robot);
            for (const WallBox& wall : sim.walls().walls()) {
                ASSERT_LE(overlapDepth(box, wall), 0.01f) << "heading " << heading << ", step " << i;
            }
        }
        EXPECT_GT(sim.state.contactLog.count(), 10u);
    }
}

}  // namespace

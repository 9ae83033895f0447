// Random worlds, robots and motions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"
#include "sim/physics/World.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::floorLine;
using tessik::sim::testing::Random;
using tessik::sim::testing::wall;

// Drives randomly built robots under random motor commands and checks what must hold after every
// step. One test fills the world with random walls and floor lines, some degenerate, and checks
// poses, yaw rate, trail and sensor values; the other uses the bare arena and measures how deep
// the footprint sits in its walls. Each test draws everything from one generator with a fixed
// seed, so adding, removing or reordering a draw changes all later robots and motions.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kArenaWidth = 240;
constexpr float kArenaHeight = 120;

// Pivot, sensors and world keep their defaults, which callers may then override.
DriveConfig randomRobot(Random& random) {
    DriveConfig robot;
    robot.footprintLength = random.real(6, 40);
    robot.footprintWidth = random.real(6, 40);
    robot.layout = random.chance(0.5f) ? DriveLayout::FourWheel : DriveLayout::TwoWheel;
    robot.leftReversed = random.chance(0.2f);
    robot.wheelReversed[2] = random.chance(0.2f);
    robot.wheelRadius = random.real(0.01f, 0.06f);
    robot.trackWidth = random.real(0.05f, 0.3f);
    robot.wheelBase = random.real(0.05f, 0.3f);
    robot.maxWheelRate = random.real(5, 40);
    robot.motorTimeConstant = random.real(0.0f, 0.3f);
    robot.viscousFriction = random.real(0, 2);
    robot.coulombFriction = random.real(0, 5);
    return robot;
}

// How far the footprint must move to clear the segment: a separating-axis test over the
// box's and the segment's axes. (The simulator's own contact test skips the box's axes,
// which overstates the depth near a segment's end.)
float penetration(const FootprintBox& box, const WorldShape& segment) {
    // The segment must have a length above zero, as its direction is found by dividing by it.
    const float dx = segment.x2 - segment.x1;
    const float dy = segment.y2 - segment.y1;
    const float length = std::hypot(dx, dy);
    const float tx = dx / length;
    const float ty = dy / length;
    const float mx = (segment.x1 + segment.x2) / 2 - box.centerX;
    const float my = (segment.y1 + segment.y2) / 2 - box.centerY;
    const float axes[4][2] = {{box.forwardX, box.forwardY}, {box.leftX, box.leftY}, {tx, ty}, {-ty, tx}};
    float depth = INFINITY;
    // On each axis the overlap is the two half extents less the distance between centres, and the
    // smallest overlap is the shortest way out. For a 30 x 20 box at the origin facing +x and a
    // long wall along x = 12, the forward axis gives 15 + 0 - 12 = 3, and so does the wall's
    // normal; the other two give far more, so the depth is 3.
    for (const auto& a : axes) {
        const float boxReach = std::fabs(a[0] * box.forwardX + a[1] * box.forwardY) * box.halfLength +
                               std::fabs(a[0] * box.leftX + a[1] * box.leftY) * box.halfWidth;
        const float segmentReach = std::fabs(a[0] * tx + a[1] * ty) * length / 2;
        depth = std::min(depth, boxReach + segmentReach - std::fabs(a[0] * mx + a[1] * my));
    }
    // A negative overlap on one axis means a gap, so a clear or just touching footprint yields
    // exactly 0, which clearStart compares against.
    return std::max(depth, 0.0f);
}

float deepestPenetration(const SimPose& pose, const DriveConfig& robot, const std::vector<WorldShape>& segments) {
    const FootprintBox box = footprintBox(pose, robot);
    float deepest = 0;
    for (const WorldShape& segment : segments) {
        deepest = std::max(deepest, penetration(box, segment));
    }
    return deepest;
}

// Somewhere in the arena where the footprint touches no wall.
SimPose clearStart(Random& random, const DriveConfig& robot, const std::vector<WorldShape>& segments) {
    // Retries without a limit, so free space must exist: the largest footprint, 40 x 40, reaches
    // about 28 cm from its centre, well under half the arena's height of 60.
    while (true) {
        const SimPose pose{random.real(0, kArenaWidth), random.real(0, kArenaHeight), random.real(-kPi, kPi)};
        if (deepestPenetration(pose, robot, segments) == 0) {
            return pose;
        }
    }
}

// Percentages go past 100 either way on purpose. About one port in five gets a velocity instead,
// so both kinds of command mix on one robot.
void commandRandomly(Random& random, DriveSimulator& sim) {
    for (std::uint8_t port = 0; port < 4; ++port) {
        if (random.chance(0.8f)) {
            sim.setMotorPercent(port, random.integer(-120, 120));
        } else {
            sim.setMotorVelocity(port, random.integer(-5000, 5000));
        }
    }
}

TEST(RandomMotionTest, PosesStayFiniteWithHeadingsInRange) {
    Random random(20240611);
    for (int run = 0; run < 150; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DriveConfig robot = randomRobot(random);
        robot.pivotX = random.real(-10, 10);
        robot.pivotY = random.real(-10, 10);
        if (random.chance(0.8f)) {
            robot.world = {kArenaWidth, kArenaHeight, {}};
        }
        for (int i = random.integer(0, 12); i > 0; --i) {
            const float x1 = random.real(-20, 260);
            const float y1 = random.real(-20, 140);
            // Copying a coordinate one time in ten makes exactly vertical or horizontal shapes,
            // and about one in a hundred has zero length.
            const float x2 = random.chance(0.1f) ? x1 : random.real(-20, 260);
            const float y2 = random.chance(0.1f) ? y1 : random.real(-20, 140);
            // Half the shapes get a thickness that is negative or nearly zero.
            const float thickness = random.chance(0.5f) ? random.real(-1, 0.01f) : random.real(0, 10);
            robot.world.shapes.push_back(random.chance(0.8f) ? wall(x1, y1, x2, y2, thickness)
                                                             : floorLine(x1, y1, x2, y2, thickness));
        }
        robot.sensors[0] = {SensorKind::DistanceSensor, "front", 5, 0, 0, 0, 0, 150};
        robot.sensors[1] = {SensorKind::LineSensor, "floor", 0, 3};
        DriveSimulator sim(robot);
        // The starting heading may lie several radians outside the range asserted below, so it has
        // to be wrapped by the end of the first step.
        sim.placeAt(SimPose{random.real(0, kArenaWidth), random.real(0, kArenaHeight), random.real(-10, 10)});

        for (int step = 0; step < 300; ++step) {
            if (step % 20 == 0) {
                commandRandomly(random, sim);
            }
            // About one step in twenty has a time that is zero or negative; the pose must stay
            // valid and the trail must not grow.
            const float dt = random.chance(0.05f) ? random.real(-0.05f, 0.0f) : random.real(0.0f, 0.05f);
            const std::size_t trailBefore = sim.state.trail.size();
            sim.step(dt);
            const SimPose pose = sim.pose();
            ASSERT_TRUE(std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.heading))
                << "step " << step;
            // The literal is the float nearest to pi, and both ends are allowed.
            ASSERT_GE(pose.heading, -3.1415927f) << "step " << step;
            ASSERT_LE(pose.heading, 3.1415927f) << "step " << step;
            ASSERT_TRUE(std::isfinite(sim.yawRate())) << "step " << step;
            ASSERT_EQ(sim.state.trail.size(), trailBefore + (dt > 0 ? 1 : 0)) << "step " << step;
            const auto distance = sim.analogValue(0);
            ASSERT_TRUE(distance && *distance <= 1023) << "step " << step;
        }
    }
}

struct ArenaCase {
    std::string name;
    bool squareAndTranslating;  // no turn but the slides' alignment with a wall
};

class ArenaWallsTest : public ::testing::TestWithParam<ArenaCase> {};

// Driven against the arena's walls, straight or turning, a robot ends no step in them.
TEST_P(ArenaWallsTest, ARobotDrivenIntoTheWallsNeverEndsAStepInThem) {
    Random random(7);
    for (int run = 0; run < 150; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DriveConfig robot = randomRobot(random);
        robot.world = {kArenaWidth, kArenaHeight, {}};
        if (GetParam().squareAndTranslating) {
            // A square covers the same area after any quarter turn.
            robot.footprintWidth = robot.footprintLength;
            robot.layout = DriveLayout::FourWheel;
            // Clears the reversal that randomRobot may have set on entry 2.
            robot.wheelReversed = {};
        }
        const std::vector<WorldShape> segments = collisionSegments(robot.world);
        constexpr float allowed = 0.01f;

        DriveSimulator sim(robot);
        // Starting clear of the walls means any overlap found later came from a step.
        sim.placeAt(clearStart(random, robot, segments));
        for (int step = 0; step < 300; ++step) {
            if (step % 20 == 0) {
                if (GetParam().squareAndTranslating) {
                    // Forward f and leftward l on four wheels, with no turn.
                    const int f = random.integer(-50, 50);
                    const int l = random.integer(-50, 50);
                    // With f and l within 50, the sums stay within 100 percent and keep their
                    // proportions: f = 30 and l = 10 give 40, 20, 20, 40.
                    sim.setMotorPercent(0, f + l);
                    sim.setMotorPercent(1, f - l);
                    sim.setMotorPercent(2, f - l);
                    sim.setMotorPercent(3, f + l);
                } else {
                    commandRandomly(random, sim);
                }
            }
            sim.step(random.real(0.001f, 0.05f));
            // Checked after every step, so a brief overlap that a later step resolves still fails.
            ASSERT_LE(deepestPenetration(sim.pose(), robot, segments), allowed) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Robots, ArenaWallsTest,
                         ::testing::Values(ArenaCase{"AnyRobotAnyMotion", false},
                                           ArenaCase{"SquareRobotTranslating", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

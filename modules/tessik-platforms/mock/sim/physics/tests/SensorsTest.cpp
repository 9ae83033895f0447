#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/Sensors.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::floorLine;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;

// A robot at the origin facing +x with a distance sensor on port 3 and a line sensor on
// port 4. The pose point sits 2 cm ahead of and 1 cm left of the chassis origin, so the
// distance sensor looks out from x = 3 and the line sensor sits at (0, 0).
DriveConfig sensorRobot(float range) {
    DriveConfig robot;
    robot.pivotX = 2;
    robot.pivotY = 1;
    robot.sensors[3] = {SensorKind::DistanceSensor, "front", 5, 1, 0, 0, 0, range};
    robot.sensors[4] = {SensorKind::LineSensor, "floor", 2, 1};
    return robot;
}

struct DistanceCase {
    float range;
    std::optional<float> wallDistance;  // from the sensor; none: open space
    std::uint16_t reading;
};

class DistanceSensorTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceSensorTest, ReadsTheCalibrationCurve) {
    const auto& c = GetParam();
    DriveConfig robot = sensorRobot(c.range);
    if (c.wallDistance) {
        const float x = 3 + *c.wallDistance;
        robot.world.shapes.push_back(wall(x, -50, x, 50));
    }
    EXPECT_EQ(sensorReading(robot, {0, 0, 0}, 3), c.reading);
}

INSTANTIATE_TEST_SUITE_P(Curve, DistanceSensorTest,
                         ::testing::Values(DistanceCase{200, 0.0f, 0}, DistanceCase{200, 2.0f, 485},
                                           DistanceCase{200, 3.0f, 727}, DistanceCase{200, 5.0f, 727},
                                           DistanceCase{200, 10.0f, 727}, DistanceCase{200, 20.0f, 421},
                                           DistanceCase{200, 30.0f, 279}, DistanceCase{200, 45.0f, 188},
                                           DistanceCase{200, 60.0f, 188}, DistanceCase{200, std::nullopt, 275},
                                           DistanceCase{50, 50.0f, 275}, DistanceCase{50, 49.0f, 188}));

TEST(DistanceSensorTest, LooksAlongTheMountAngleTurnedWithTheRobot) {
    DriveConfig robot = sensorRobot(200);
    robot.sensors[3].mountAngle = kPi / 2;  // looking left
    robot.world.shapes.push_back(wall(-50, 20, 50, 20));
    // Facing +x the sensor sits at (3, 0) and looks up to the wall 20 cm away.
    EXPECT_EQ(sensorReading(robot, {0, 0, 0}, 3), 421);
    // Turned round it looks down, where there is nothing.
    EXPECT_EQ(sensorReading(robot, {0, 0, kPi}, 3), 275);
}

TEST(SensorReadingTest, GivesNoValueWithoutAMountOfAKnownKind) {
    DriveConfig robot = sensorRobot(200);
    robot.sensors[5] = {static_cast<SensorKind>(2), "unknown"};
    EXPECT_EQ(sensorReading(robot, {0, 0, 0}, 0), std::nullopt);
    EXPECT_EQ(sensorReading(robot, {0, 0, 0}, 5), std::nullopt);
}

struct LineCase {
    std::string name;
    WorldShape line;
    bool onLine;
};

class LineSensorTest : public ::testing::TestWithParam<LineCase> {};

// The line sensor's spot is at the origin.
TEST_P(LineSensorTest, ReadsZeroOnALineAndFullScaleOffIt) {
    DriveConfig robot = sensorRobot(200);
    robot.world.shapes.push_back(GetParam().line);
    EXPECT_EQ(sensorReading(robot, {0, 0, 0}, 4), GetParam().onLine ? 0 : 1023);
    EXPECT_EQ(isOnLine(robot.world, 0, 0), GetParam().onLine);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineSensorTest,
                         ::testing::Values(LineCase{"ThinLine0p7Away", floorLine(-10, 0.7f, 10, 0.7f), true},
                                           LineCase{"ThinLine0p8Away", floorLine(-10, 0.8f, 10, 0.8f), false},
                                           LineCase{"ThickLineCoversIt", floorLine(-10, 1.9f, 10, 1.9f, 4.0f), true},
                                           // 0.6 cm beside the line's extension, but 0.85 cm from its end point.
                                           LineCase{"PastTheEndPoint", floorLine(-10.6f, 0.6f, -0.6f, 0.6f), false},
                                           LineCase{"NearTheEndPoint", floorLine(-10.5f, 0.5f, -0.5f, 0.5f), true},
                                           LineCase{"ZeroLengthIsADisc", floorLine(0.5f, 0.5f, 0.5f, 0.5f), true},
                                           LineCase{"WallsAreNotLines", wall(-10, 0, 10, 0, 4.0f), false}),
                         [](const auto& info) { return info.param.name; });

struct RayCase {
    std::string name;
    WorldShape segment;
    float distance;
};

class CastRayTest : public ::testing::TestWithParam<RayCase> {};

// A ray from the origin along +x with a range of 100.
TEST_P(CastRayTest, FindsTheNearestSegmentAlongTheRay) {
    EXPECT_NEAR(castRay(0, 0, 0, 100, {GetParam().segment}), GetParam().distance, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, CastRayTest,
    ::testing::Values(RayCase{"Across", wall(30, -5, 30, 5), 30}, RayCase{"AtTheFirstEndPoint", wall(30, 0, 30, 5), 30},
                      RayCase{"AtTheSecondEndPoint", wall(30, -5, 30, 0), 30},
                      RayCase{"JustMissingTheEnd", wall(30, 0.001f, 30, 5), 100},
                      RayCase{"Behind", wall(-30, -5, -30, 5), 100}, RayCase{"BeyondRange", wall(130, -5, 130, 5), 100},
                      RayCase{"EndOn", wall(10, 0, 50, 0), 10}, RayCase{"EndOnBehind", wall(-50, 0, -10, 0), 100},
                      RayCase{"ParallelBeside", wall(10, 0.01f, 50, 0.01f), 100},
                      RayCase{"ZeroLength", wall(30, 0, 30, 0), 100}),
    [](const auto& info) { return info.param.name; });

struct EndOnCase {
    std::string name;
    float x, y, angle;  // the ray
    WorldShape wall;
    float distance;  // to the wall's nearer end, or 200 (the range) for none
};

void PrintTo(const EndOnCase& c, std::ostream* os) { *os << c.name; }

class EndOnRayTest : public ::testing::TestWithParam<EndOnCase> {};

// A thin wall seen exactly end-on, along directions whose sine and cosine floats give
// only nearly: it is seen at its nearer end, through the world's grid as over the plain
// segment list, as the robot driving along that line would meet it.
TEST_P(EndOnRayTest, SeesAThinWallAtItsNearerEnd) {
    const EndOnCase& c = GetParam();
    const SimWorld world{0, 0, {c.wall}};
    const WallGeometry walls(world);
    EXPECT_NEAR(castRay(c.x, c.y, c.angle, 200, collisionSegments(world)), c.distance, 1e-3);
    EXPECT_NEAR(walls.castRay(c.x, c.y, std::cos(c.angle), std::sin(c.angle), 200), c.distance, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, EndOnRayTest,
    ::testing::Values(EndOnCase{"East", 0, 50, 0, wall(100, 50, 180, 50), 100},
                      EndOnCase{"West", 300, 50, kPi, wall(100, 50, 180, 50), 120},
                      EndOnCase{"North", 50, 0, kPi / 2, wall(50, 30, 50, 90), 30},
                      EndOnCase{"South", 50, 100, -kPi / 2, wall(50, 30, 50, 90), 10},
                      EndOnCase{"Diagonal", 0, 0, kPi / 4, wall(10, 10, 40, 40), std::hypot(10.0f, 10.0f)},
                      EndOnCase{"FromInside", 120, 50, 0, wall(100, 50, 180, 50), 0},
                      EndOnCase{"LookingAway", 190, 50, 0, wall(100, 50, 180, 50), 200}),
    [](const auto& info) { return info.param.name; });

TEST(CastRayTest, KeepsTheNearestOfSeveralSegments) {
    const std::vector<WorldShape> segments{wall(40, -5, 40, 5), wall(25, -5, 25, 5), wall(60, -5, 60, 5)};
    EXPECT_NEAR(castRay(0, 0, 0, 100, segments), 25, 1e-5);
    EXPECT_NEAR(castRay(10, 0, kPi, 100, {wall(0, -5, 0, 5)}), 10, 1e-5);
}

}  // namespace

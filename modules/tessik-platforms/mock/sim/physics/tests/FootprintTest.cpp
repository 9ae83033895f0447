/*
 * Checks the geometry of the robot's rectangular footprint: where it lies for a given pose, and
 * how it overlaps a wall segment. The first test pins down the box's centre, axes and half sizes,
 * which the contact cases then rely on when they place its edges a known distance past a wall.
 * Both work from a pose and a DriveConfig alone, with no simulator and no state carried between
 * cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "SimTestSupport.hpp"
#include "sim/physics/Footprint.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::boxRobot;
using tessik::sim::testing::wall;

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The pose point sits 5 cm ahead of and 3 cm left of the chassis origin, so the
// footprint's centre is 5 cm behind it and 3 cm to its right, where a sensor mounted at
// the chassis origin sits too.
TEST(FootprintBoxTest, PlacesTheCentreWhereTheChassisOriginIs) {
    DriveConfig robot = boxRobot(30, 20);
    robot.pivotX = 5;
    robot.pivotY = 3;

    const FootprintBox ahead = footprintBox({10, 20, 0}, robot);
    EXPECT_FLOAT_EQ(ahead.centerX, 5);
    EXPECT_FLOAT_EQ(ahead.centerY, 17);
    EXPECT_FLOAT_EQ(ahead.halfLength, 15);
    EXPECT_FLOAT_EQ(ahead.halfWidth, 10);

    // Facing +y, behind is -y and right is +x.
    const FootprintBox up = footprintBox({10, 20, kHalfPi}, robot);
    EXPECT_NEAR(up.centerX, 13, 1e-5);
    EXPECT_NEAR(up.centerY, 15, 1e-5);
    EXPECT_NEAR(up.forwardX, 0, 1e-6);
    EXPECT_NEAR(up.forwardY, 1, 1e-6);
    EXPECT_NEAR(up.leftX, -1, 1e-6);
    EXPECT_NEAR(up.leftY, 0, 1e-6);
}

// The normal and depth are compared for hits alone, so cases without a hit leave them at zero.
struct ContactCase {
    std::string name;
    SimPose pose;
    WorldShape segment;
    bool hit;
    float normalX = 0, normalY = 0, depth = 0;
};

class FootprintContactTest : public ::testing::TestWithParam<ContactCase> {};

// A 30 x 20 footprint centred on the pose point.
TEST_P(FootprintContactTest, ReportsOverlapWithTheNormalTowardTheCentre) {
    const auto& c = GetParam();
    const Contact contact = footprintContact(c.pose, boxRobot(30, 20), c.segment);
    ASSERT_EQ(contact.hit, c.hit);
    if (!c.hit) {
        return;
    }
    EXPECT_NEAR(contact.normalX, c.normalX, 1e-6);
    EXPECT_NEAR(contact.normalY, c.normalY, 1e-6);
    EXPECT_NEAR(contact.depth, c.depth, 1e-5);
    // The tangent runs from the segment's first end to its second, so walking a wall the other way
    // flips it while the normal still points at the robot. The zero-length case expects no hit and
    // has returned before this division.
    const float length = std::hypot(c.segment.x2 - c.segment.x1, c.segment.y2 - c.segment.y1);
    EXPECT_NEAR(contact.tangentX, (c.segment.x2 - c.segment.x1) / length, 1e-6);
    EXPECT_NEAR(contact.tangentY, (c.segment.y2 - c.segment.y1) / length, 1e-6);
    EXPECT_EQ(contact.segment.x1, c.segment.x1);
}

// At x = 36 the front edge is at 36 + 15 = 51, 1 cm past the wall at 50, which gives the depth of
// 1. The turned box meets its wall with its half width instead: 10 against 9. At x = 35 the edge
// lies exactly on the wall, and a depth of zero is no hit. The box spans y = -10 to 10, so a
// segment starting at y = 11 misses it and one starting at 9 does not. A segment without length
// has no direction and never hits, even at the box's centre.
INSTANTIATE_TEST_SUITE_P(
    Cases, FootprintContactTest,
    ::testing::Values(ContactCase{"FrontOverWallAhead", {36, 0, 0}, wall(50, -100, 50, 100), true, -1, 0, 1},
                      ContactCase{"SameWallWalkedTheOtherWay", {36, 0, 0}, wall(50, 100, 50, -100), true, -1, 0, 1},
                      ContactCase{"WallBehind", {-16, 0, 0}, wall(-30, 100, -30, -100), true, 1, 0, 1},
                      ContactCase{"SideOfATurnedBox", {0, 0, kHalfPi}, wall(9, -100, 9, 100), true, -1, 0, 1},
                      ContactCase{"ExactlyTouchingIsNoHit", {35, 0, 0}, wall(50, -100, 50, 100), false},
                      ContactCase{"PastTheSegmentEnd", {36, 0, 0}, wall(50, 11, 50, 100), false},
                      ContactCase{"ReachingOverTheSegmentEnd", {36, 0, 0}, wall(50, 9, 50, 100), true, -1, 0, 1},
                      ContactCase{"ZeroLengthSegment", {50, 0, 0}, wall(50, 0, 50, 0), false}),
    [](const auto& info) { return info.param.name; });

}  // namespace

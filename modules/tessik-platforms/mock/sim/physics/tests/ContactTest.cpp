#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "SimTestSupport.hpp"
#include "sim/physics/Contact.hpp"
#include "sim/physics/ContactMotion.hpp"
#include "sim/physics/DriveSimulator.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::boxRobot;
using tessik::sim::testing::floorLine;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;

// A 30 x 20 footprint centred on the pose point; a line first, so walls start at index 1.
DriveConfig inWorld(std::vector<WorldShape> shapes, float width = 0, float height = 0) {
    DriveConfig robot = boxRobot(30, 20);
    robot.world = {width, height, {floorLine(-100, -100, 100, -100)}};
    robot.world.shapes.insert(robot.world.shapes.end(), shapes.begin(), shapes.end());
    return robot;
}

struct TouchCase {
    std::string name;
    SimPose pose;
    bool touching;
    float x = 0, y = 0;                // world point, when touching
    float robotX = 0, robotY = 0;      // the same in the robot's frame
};

class ContactPointTest : public ::testing::TestWithParam<TouchCase> {};

// A thick wall whose face is the line x = 50, from y = -10 to 10.
TEST_P(ContactPointTest, FindsTheMiddleOfWhatTouchesWithinTheTolerance) {
    const TouchCase& c = GetParam();
    DriveSimulator sim(inWorld({wall(52, -10, 52, 10, 4)}));
    sim.placeAt(c.pose);
    ASSERT_EQ(sim.touching(), c.touching);
    if (!c.touching) {
        return;
    }
    ASSERT_EQ(sim.contacts().size(), 1u);
    const WallContact& contact = sim.contacts()[0];
    EXPECT_EQ(contact.wall, 1);
    EXPECT_NEAR(contact.x, c.x, 0.05);
    EXPECT_NEAR(contact.y, c.y, 0.05);
    EXPECT_NEAR(contact.robotX, c.robotX, 0.05);
    EXPECT_NEAR(contact.robotY, c.robotY, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Poses, ContactPointTest,
    ::testing::Values(TouchCase{"FaceToFace", {35, 0, 0}, true, 50, 0, 15, 0},
                      TouchCase{"WithinTheTolerance", {34.97f, 0, 0}, true, 50, 0, 15, 0},
                      TouchCase{"BeyondTheTolerance", {34.9f, 0, 0}, false},
                      // Only the part of the front edge from y = -10 to its left corner at y = 2
                      // meets the face.
                      TouchCase{"OverlappingTheEnd", {35, -8, 0}, true, 50, -4.025f, 15, 3.975f},
                      // Turned round: the back edge touches, and it lies behind the pose point.
                      TouchCase{"Backwards", {35, 0, kPi}, true, 50, 0, -15, 0},
                      // The front-right corner alone, of a footprint turned by 45 degrees.
                      TouchCase{"Corner", {50 - 17.6777f, 0, kPi / 4}, true, 50, 3.5355f, 15, -10}),
    [](const auto& info) { return info.param.name; });

TEST(ContactTest, TheArenaSidesFollowTheShapes) {
    DriveSimulator sim(inWorld({}, 100, 60));
    sim.placeAt(SimPose{50, 15, kPi / 2});  // the back edge on the bottom side
    ASSERT_EQ(sim.contacts().size(), 1u);
    EXPECT_EQ(sim.contacts()[0].wall, 1 + 0);
    sim.placeAt(SimPose{15, 50, 0});  // the back on the left side, the left edge on the top
    ASSERT_EQ(sim.contacts().size(), 2u);
    EXPECT_EQ(sim.contacts()[0].wall, 1 + 2);
    EXPECT_EQ(sim.contacts()[1].wall, 1 + 3);
}

TEST(ContactTest, ABumperFeelsOnlyWhatTouchesItsPartOfTheOutline) {
    DriveSimulator sim(inWorld({wall(52, -10, 52, 10, 4)}));
    sim.placeAt(SimPose{35, -8, 0});  // the front edge touches from 2 cm right of the pose point to its left end
    EXPECT_TRUE(sim.touchesBetween(15, 0, 15, 10)) << "left half of the front";
    EXPECT_FALSE(sim.touchesBetween(15, -10, 15, -2.2f)) << "the right end of the front";
    EXPECT_FALSE(sim.touchesBetween(-15, -10, -15, 10)) << "the back";
}

TEST(ContactTest, StepsCountEachStartOfContactAndPlacingCountsNone) {
    DriveConfig robot = inWorld({wall(60, -50, 60, 50)});
    robot.viscousFriction = 0;
    robot.coulombFriction = 0;
    DriveSimulator sim(robot);
    sim.placeAt(SimPose{45, 0, 0});  // touching: a placement, no start of contact
    EXPECT_TRUE(sim.touching());
    EXPECT_EQ(sim.state.contactLog.count(), 0u);

    auto drive = [&sim](float rate, int steps) {
        sim.state.wheelRate = {rate, rate, 0, 0};
        sim.state.targetRate = sim.state.wheelRate;
        for (int i = 0; i < steps; ++i) {
            sim.step(0.05f);
        }
    };
    drive(-10, 4);  // back 6 cm
    EXPECT_FALSE(sim.touching());
    drive(10, 10);  // into the wall again
    EXPECT_TRUE(sim.touching());
    drive(-10, 4);
    drive(10, 10);
    ASSERT_EQ(sim.state.contactLog.count(), 2u);
    const auto events = sim.state.contactLog.events();
    ASSERT_EQ(events.size(), 2u);
    // Timed by the engine's internal step in which the touch begins.
    EXPECT_NEAR(events[0].time, 0.4, kInternalStep) << "the fourth step forward reaches the wall";
    EXPECT_LT(events[0].time, events[1].time);
    EXPECT_EQ(events[0].wall, 1);
    EXPECT_NEAR(events[0].x, 60, kContactTolerance);
}

TEST(ContactLogTest, KeepsTheNewestEventsAndCountsThemAll) {
    ContactLog log;
    const auto total = kMaxContactEvents + 5;
    for (std::size_t i = 0; i < total; ++i) {
        log.record({static_cast<double>(i), 0, 0, 0});
    }
    EXPECT_EQ(log.count(), total);
    const auto events = log.events();
    ASSERT_EQ(events.size(), kMaxContactEvents);
    EXPECT_EQ(events.front().time, 5.0);
    EXPECT_EQ(events.back().time, static_cast<double>(total - 1));
}

}  // namespace

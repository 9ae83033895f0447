// A user's description is refused, with a message naming what is wrong, exactly where
// the simulator would break or give meaningless results.

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/services/ConfigCheck.hpp"

namespace {

using namespace tessik::sim;

// Every ordered comparison with NaN is false, so a test of the form value < low || value > high
// would let it through. The cases using this constant hold the checks to refusing NaN as well.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row of the table: a name, a change that makes a default configuration unacceptable, and the
// text the refusal has to contain. The name becomes part of the generated test's name, so it must
// be unique and may hold only letters, digits and underscores.
struct BadConfig {
    const char* name;
    // Receives a freshly default-constructed configuration by reference. It should break one thing
    // only, because the first refusal ends the check and a second mistake could hide the one under
    // test.
    std::function<void(DriveConfig&)> spoil;
    const char* message;  // a part of the error text
};

// Holds no state; it only makes the table row available through GetParam(), so the cases can't
// influence each other.
class BadConfigTest : public ::testing::TestWithParam<BadConfig> {};

// The unspoiled defaults pass checkConfig, as DefaultsAndLimitValuesAreAccepted shows, so a
// refusal here can come only from the row's own change. If the defaults ever stop passing,
// failures here say little until that test is repaired.
TEST_P(BadConfigTest, IsRefusedWithItsReason) {
    DriveConfig config;
    GetParam().spoil(config);
    try {
        checkConfig(config);
        // Reached only when checkConfig returns normally. An exception of another type isn't
        // caught below and fails the test too, so std::invalid_argument is part of what is
        // checked.
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        // The expected text may stand anywhere in the message, so rows can quote just the telling
        // part, such as "arena height". On a mismatch the whole message is printed.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigTest,
    ::testing::Values(
        BadConfig{"LeftPortAboveThree", [](DriveConfig& c) { c.rightPort = 4; }, "wheel port 4 is outside"},
        BadConfig{"FourWheelPort", [](DriveConfig& c) {
                      // The layout has to be set as well: with two wheels the wheelPorts list
                      // isn't checked, and the bad port below would be accepted.
                      c.layout = DriveLayout::FourWheel;
                      c.wheelPorts[3] = 200;
                  }, "wheel port 200"},
        BadConfig{"NanRadius", [](DriveConfig& c) { c.wheelRadius = kNan; }, "wheel_radius must be from 0.005 to 0.5 m (got nan)"},
        BadConfig{"ZeroTrack", [](DriveConfig& c) { c.trackWidth = 0; }, "track_width must be from 0.02 to 2 m (got 0)"},
        BadConfig{"InfinitePivot", [](DriveConfig& c) { c.pivotY = -kInf; }, "pivot_y must be from -500 to 500 cm (got -inf)"},
        // Above (1 + exp(-0.05 / 0.1)) / 0.05 = 32.13 the wheel rates grow without bound.
        BadConfig{"DivergingViscousFriction", [](DriveConfig& c) { c.viscousFriction = 33; },
                  "viscous_friction must be at most 32.13 1/s with a time_constant of 0.1 s"},
        BadConfig{"NegativeFriction", [](DriveConfig& c) { c.coulombFriction = -1; }, "coulomb_friction must be from 0 to 10000 rad/s^2 (got -1)"},
        BadConfig{"NegativeNoise", [](DriveConfig& c) { c.bemfNoiseScale = -0.5f; }, "bemf_noise must be from 0 to 10000 BEMF units (got -0.5)"},
        BadConfig{"SensorPort", [](DriveConfig& c) { c.sensors[6] = {}; }, "sensor port 6 is outside the analog ports 0-5"},
        BadConfig{"SensorRange", [](DriveConfig& c) { c.sensors[1].range = 0; }, "sensor range must be from 0.1 to 10000 cm (got 0)"},
        BadConfig{"SensorNoise", [](DriveConfig& c) { c.sensors[1].noise = -0.5f; }, "sensor noise must be from 0 to 1023 (got -0.5)"},
        BadConfig{"SensorKind", [](DriveConfig& c) { c.sensors[1].kind = static_cast<SensorKind>(2); }, "unknown sensor kind 2"},
        // The default footprint: 20 cm long, 18 cm wide, centred on the pose point.
        BadConfig{"BumpPort", [](DriveConfig& c) { c.bumpers[16] = {"", BumpSide::Front}; },
                  "bump sensor port 16 is outside the digital ports 0-15"},
        BadConfig{"BumpEndInside", [](DriveConfig& c) { c.bumpers[2] = {"", BumpSide::Stretch, 10, 4, 5, -4}; },
                  "bump sensor on port 2: its ends (10, 4) and (5, -4) cm must lie on one side of the footprint's "
                  "outline, within 0.5 cm (one is 5 cm off)"},
        BadConfig{"BumpAroundACorner", [](DriveConfig& c) { c.bumpers[2] = {"", BumpSide::Stretch, 10, 4, 4, 9}; },
                  "its ends (10, 4) and (4, 9) cm must lie on one side"},
        BadConfig{"BumpEndFarOut", [](DriveConfig& c) { c.bumpers[0] = {"", BumpSide::Stretch, 10, 0, 600, 0}; },
                  "bump sensor x2 must be from -500 to 500 cm (got 600)"},
        BadConfig{"BumpEndNan", [](DriveConfig& c) { c.bumpers[0] = {"", BumpSide::Stretch, 10, kNan, 10, 0}; },
                  "bump sensor y1 must be from -500 to 500 cm (got nan)"},
        BadConfig{"BumpSide", [](DriveConfig& c) { c.bumpers[0] = {"", static_cast<BumpSide>(9)}; },
                  "unknown bump sensor side 9"},
        BadConfig{"WallPoint", [](DriveConfig& c) { c.world.shapes.push_back({ShapeKind::Wall, 0, kNan, 1, 1, 0}); },
                  "wall end point must be from -100000 to 100000 cm (got nan)"},
        BadConfig{"LineThickness", [](DriveConfig& c) { c.world.shapes.push_back({ShapeKind::Line, 0, 0, 1, 1, -2}); },
                  "line thickness must be from 0 to 10000 cm (got -2)"},
        BadConfig{"ShapeKind", [](DriveConfig& c) { c.world.shapes.push_back({static_cast<ShapeKind>(5)}); },
                  "unknown shape kind 5"},
        // Floor lines do not count: only walls go into the wall grid.
        BadConfig{"MoreWallsThanTheLimit", [](DriveConfig& c) {
                      // One wall above the limit: 1000000 + 1 = 1000001 identical walls, each
                      // valid by itself, so only their number can be the reason for the refusal.
                      c.world.shapes.assign(WallGeometry::kWallLimit + 1, {ShapeKind::Wall, 0, 0, 10, 10, 0});
                      // The list now holds 1000002 shapes, yet the message must name 1000001.
                      // Counting this line as a wall would change the number and fail the case.
                      c.world.shapes.push_back({ShapeKind::Line, 0, 0, 1, 1, 1});
                  }, "a world holds at most 1000000 walls, not 1000001"},
        BadConfig{"ArenaHeight", [](DriveConfig& c) { c.world.height = kNan; }, "arena height"},
        BadConfig{"ThreeMetreWheel", [](DriveConfig& c) { c.wheelRadius = 3; }, "wheel_radius must be from 0.005 to 0.5 m (got 3)"},
        BadConfig{"SensorTurnedNinetyRad", [](DriveConfig& c) { c.sensors[1].mountAngle = 90; },
                  "sensor angle must be from -6.2832 to 6.2832 rad (got 90)"},
        BadConfig{"HugeTickScale", [](DriveConfig& c) { c.ticksPerSecondPerBemf = 3e38f; },
                  "ticks_per_second_per_bemf must be from 0.001 to 1000 ticks/s per BEMF unit (got 3e+38)"},
        BadConfig{"StartPose", [](DriveConfig& c) { c.startPoses.push_back({"start", {0, 0, kInf}}); },
                  "pose heading must be from -6.2832 to 6.2832 rad (got inf)"},
        BadConfig{"WeightlessBox", [](DriveConfig& c) { c.world.objects.push_back({.mass = 0}); },
                  "box mass must be from 0.001 to 1000 kg (got 0)"},
        BadConfig{"CylinderOfNoSize", [](DriveConfig& c) {
                      // A cylinder keeps its diameter in width, which is why the message speaks of
                      // a diameter although the width is what gets spoiled.
                      c.world.objects.push_back({.shape = ObjectShape::Cylinder, .width = kNan});
                  }, "cylinder diameter must be from 1 to 1000 cm (got nan)"},
        BadConfig{"PathPointFarOut", [](DriveConfig& c) { c.world.objects.push_back({.path = {{0, 2e5f}}}); },
                  "box path point must be from -100000 to 100000 cm (got 200000)"},
        BadConfig{"ObjectShape", [](DriveConfig& c) {
                      c.world.objects.push_back({.shape = static_cast<ObjectShape>(7)});
                  }, "unknown object shape 7"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refused cases: values at the edge of what is meaningful must pass. The
// same configuration is altered step by step, so each later check also includes the earlier
// changes.
TEST(ConfigCheckTest, DefaultsAndLimitValuesAreAccepted) {
    DriveConfig config;
    EXPECT_NO_THROW(checkConfig(config));
    // Zero lag, no friction and no noise are meaningful choices, not mistakes.
    config.motorTimeConstant = 0;
    config.viscousFriction = 0;
    config.coulombFriction = 0;
    // The highest wheel port allowed; port 4 is refused in the table above.
    config.rightPort = 3;
    // An arena of size 0 by 0 with a wall whose two ends coincide at (5, 5) and whose thickness is
    // 0. Such degenerate geometry is accepted, so code that takes a wall's direction can't count
    // on a length above zero.
    config.world = {0, 0, {{ShapeKind::Wall, 5, 5, 5, 5, 0}}};
    // The last analog port, 5, next to the refused port 6.
    config.sensors[5] = {SensorKind::LineSensor, ""};
    EXPECT_NO_THROW(checkConfig(config));
    // Strong damping that the step still integrates stably: the rate factor stays above -1.
    config.motorTimeConstant = 0.1f;
    // With a 0.05 s step and a 0.1 s time constant the factor is exp(-0.5) - 0.05 * 32 = 0.607 -
    // 1.6 = -0.993, just above -1. At 33 it would be -1.043, and the rate would grow with each
    // step, which is why the table has that value refused.
    config.viscousFriction = 32;
    EXPECT_NO_THROW(checkConfig(config));
}

TEST(ConfigCheckTest, TwoWheelsIgnoreTheFourWheelPortList) {
    DriveConfig config;
    // Port 9 lies outside the motor ports 0-3, so this passes only because the two-wheel layout
    // takes its ports from leftPort and rightPort.
    config.wheelPorts = {9, 9, 9, 9};
    EXPECT_NO_THROW(checkConfig(config));
}

TEST(ConfigCheckTest, SensorListsNeedOneSensorPerPort) {
    const SensorPlacement front{2, {}};
    EXPECT_NO_THROW(checkSensors({front, {3, {}}}));
    // Each placement is valid alone; the list is refused because port 2 occurs twice. The
    // configuration keeps sensors by port, so one of the two would otherwise be lost.
    EXPECT_THROW(checkSensors({front, front}), std::invalid_argument);
    // A placement's port is signed, so a negative number arrives as it is and must be refused
    // before it is used as a port index.
    EXPECT_THROW(checkSensor({-1, {}}), std::invalid_argument);
}

TEST(ConfigCheckTest, BumpSensorsNeedOnePerPortAndMayLieNearTheOutline) {
    const DriveConfig robot;  // 20 x 18 cm, centred on the pose point
    const BumpPlacement front{3, {"", BumpSide::Front}};
    // The left edge runs along y = 9. The ends at 9.4 and 8.6 are each 0.4 cm off, one outside and
    // one inside, so both are within the 0.5 cm allowed.
    const BumpPlacement nearlyOnTheLeft{4, {"", BumpSide::Stretch, -5, 9.4f, 5, 8.6f}};
    EXPECT_NO_THROW(checkBumpers(robot, {front, nearlyOnTheLeft}));
    // The two sensors sit on different sides, so only the shared port 3 can be the reason for the
    // refusal.
    EXPECT_THROW(checkBumpers(robot, {front, {3, {"", BumpSide::Rear}}}), std::invalid_argument);
    EXPECT_THROW(checkBumper({-1, {}}), std::invalid_argument);
}

TEST(RobotPartsTest, NamedSidesOfBumpSensorsGetTheEndsOfThatSide) {
    DriveConfig config;
    config.footprintLength = 30;
    config.pivotX = 5;  // the pose point 5 cm ahead of the centre: the front edge is 10 cm ahead of it
    // Passed with port 7 before port 2, so that the order of the result below shows the sorting
    // and not the order of the call.
    applyBumpers(config, {{7, {"rear", BumpSide::Rear}}, {2, {"front", BumpSide::Front}}});
    const auto bumpers = bumpPlacements(config);
    // An assertion that ends the test, since the lines below index both elements.
    ASSERT_EQ(bumpers.size(), 2u);
    EXPECT_EQ(bumpers[0].port, 2);  // sorted by port
    // Half the length less the pivot offset: 30 / 2 - 5 = 10. The y ends are half the default 18
    // cm width to either side, -9 and 9.
    EXPECT_FLOAT_EQ(bumpers[0].mount.x1, 10);
    EXPECT_FLOAT_EQ(bumpers[0].mount.y1, -9);
    EXPECT_FLOAT_EQ(bumpers[0].mount.x2, 10);
    EXPECT_FLOAT_EQ(bumpers[0].mount.y2, 9);
    // The rear edge is behind the pose point by half the length plus the offset: -30 / 2 - 5 =
    // -20.
    EXPECT_FLOAT_EQ(bumpers[1].mount.x1, -20);
    EXPECT_EQ(bumpers[1].mount.name, "rear");
    // The ends worked out for named sides must themselves pass the outline check, with the
    // footprint and pivot changed from their defaults.
    EXPECT_NO_THROW(checkRobot(config));
}

TEST(RobotPartsTest, WheelsAndSensorsGoIntoTheConfigAndComeBack) {
    DriveConfig config;
    // Four different ports and an asymmetric reversal pattern, so a swapped or mirrored wheel
    // would show in the comparisons below.
    applyWheels(config, {DriveLayout::FourWheel, {3, 2, 1, 0}, {true, false, false, true}});
    EXPECT_EQ(config.layout, DriveLayout::FourWheel);
    EXPECT_EQ(config.wheelPorts, (std::array<std::uint8_t, 4>{3, 2, 1, 0}));
    const WheelLayout back = wheelLayout(config);
    EXPECT_EQ(back.ports, (std::array<int, 4>{3, 2, 1, 0}));
    EXPECT_EQ(back.reversed, (std::array<bool, 4>{true, false, false, true}));

    // Applied to the configuration that is still four-wheeled, so the layout has to be switched
    // back too. With two wheels the first entry is the left wheel and the second the right one.
    applyWheels(config, {DriveLayout::TwoWheel, {2, 3}, {false, true}});
    EXPECT_EQ(config.layout, DriveLayout::TwoWheel);
    EXPECT_EQ(config.leftPort, 2);
    EXPECT_TRUE(config.rightReversed);

    applySensors(config, {{4, {SensorKind::LineSensor, ""}}, {1, {}}});
    const auto sensors = sensorPlacements(config);
    ASSERT_EQ(sensors.size(), 2u);
    EXPECT_EQ(sensors[0].port, 1);  // sorted by port
    EXPECT_EQ(sensors[1].mount.kind, SensorKind::LineSensor);
}

// The robot's fields in the keyword order of sim.Robot, to set one number at a time.
constexpr float DriveConfig::*kRobotFields[] = {
    &DriveConfig::wheelRadius,     &DriveConfig::trackWidth,      &DriveConfig::wheelBase,
    &DriveConfig::footprintWidth,  &DriveConfig::footprintLength, &DriveConfig::pivotX,
    &DriveConfig::pivotY,          &DriveConfig::maxWheelRate,    &DriveConfig::motorTimeConstant,
    &DriveConfig::radPerTick,      &DriveConfig::ticksPerSecondPerBemf, &DriveConfig::viscousFriction,
    &DriveConfig::coulombFriction, &DriveConfig::bemfNoiseScale, &DriveConfig::wallFriction};

// Each number of a robot, set alone to each end of its range, is accepted; just past
// either end it is refused with its name, unit and range.
TEST(ConfigCheckTest, EveryRobotNumberHasARangeWithItsUnit) {
    // Keeps kRobotFields and robotNumbers the same length. It must stop the test, because the loop
    // uses one index for both, and a number added on one side only would be read past the end or
    // go untested.
    ASSERT_EQ(robotNumbers(DriveConfig{}).size(), std::size(kRobotFields)) << "a new robot number needs its range";
    for (std::size_t i = 0; i < std::size(kRobotFields); ++i) {
        const Range& range = robotNumbers(DriveConfig{})[i].range;
        // Starts from the defaults for each value, so a single number is out of the ordinary and a
        // refusal can be put down to it.
        const auto withValue = [&](float value) {
            DriveConfig config;
            config.*kRobotFields[i] = value;
            // Reads the number back through robotNumbers at the same index. Two entries in a
            // different order in the two lists would otherwise test one field against another's
            // range.
            EXPECT_EQ(robotNumbers(config)[i].value, value) << range.name << " reports another field";
            return config;
        };
        if (range.name != "viscous_friction") {  // its top is bounded by the stability check as well
            EXPECT_NO_THROW(checkConfig(withValue(range.high))) << range.name;
        }
        EXPECT_NO_THROW(checkConfig(withValue(range.low))) << range.name;
        // The neighbouring float on either side, the smallest possible overstep. Together with the
        // accepted ends above, this pins both limits as inclusive and exact.
        for (const float outside : {std::nextafter(range.low, -1e30f), std::nextafter(range.high, 1e30f)}) {
            try {
                checkConfig(withValue(outside));
                // Unlike FAIL, this records the failure and goes on, so one run reports every
                // number that is wrongly accepted.
                ADD_FAILURE() << range.name << " accepted " << outside;
            } catch (const std::invalid_argument& e) {
                const std::string message = e.what();
                // rfind with start position 0 can match only at the beginning, so this tests that
                // the message starts with the number's name.
                EXPECT_EQ(message.rfind(std::string(range.name) + " must be from ", 0), 0u) << message;
                EXPECT_NE(message.find(std::string(range.unit)), std::string::npos) << message;
            }
        }
    }
}

// Each shape's numbers in objectNumbers order, so the test can set each in turn.
using ObjectField = void (*)(WorldObject&, float);
// The order matters, as the index is shared with objectNumbers. A box has eight numbers, with
// length and width apart.
const ObjectField kBoxFields[] = {
    [](WorldObject& o, float v) { o.start.x = v; },     [](WorldObject& o, float v) { o.start.y = v; },
    [](WorldObject& o, float v) { o.start.heading = v; }, [](WorldObject& o, float v) { o.length = v; },
    [](WorldObject& o, float v) { o.width = v; },       [](WorldObject& o, float v) { o.mass = v; },
    [](WorldObject& o, float v) { o.friction = v; },    [](WorldObject& o, float v) { o.speed = v; }};
// Seven numbers, one fewer than a box: there is no length, and width holds the diameter. From the
// fourth entry on, the indices therefore differ from the box's.
const ObjectField kCylinderFields[] = {
    [](WorldObject& o, float v) { o.start.x = v; },     [](WorldObject& o, float v) { o.start.y = v; },
    [](WorldObject& o, float v) { o.start.heading = v; }, [](WorldObject& o, float v) { o.width = v; },
    [](WorldObject& o, float v) { o.mass = v; },        [](WorldObject& o, float v) { o.friction = v; },
    [](WorldObject& o, float v) { o.speed = v; }};

TEST(ConfigCheckTest, EveryObjectNumberHasARangeThatTheCheckApplies) {
    for (const ObjectShape shape : {ObjectShape::Box, ObjectShape::Cylinder}) {
        const bool box = shape == ObjectShape::Box;
        const std::size_t fields = box ? std::size(kBoxFields) : std::size(kCylinderFields);
        // Stops the test before the loop if the setters and the reported numbers differ in count,
        // since both are indexed by i.
        ASSERT_EQ(objectNumbers({.shape = shape}).size(), fields) << "a new object number needs its range";
        for (std::size_t i = 0; i < fields; ++i) {
            const auto withValue = [&](float value) {
                // Only the shape is chosen; all other members keep their defaults, which must be
                // valid for both shapes or the checks of the range ends would fail.
                WorldObject object{.shape = shape};
                (box ? kBoxFields : kCylinderFields)[i](object, value);
                return object;
            };
            const Range& range = objectNumbers({.shape = shape})[i].range;
            EXPECT_EQ(objectNumbers(withValue(range.high))[i].value, range.high) << range.name << " reports another field";
            EXPECT_NO_THROW(checkObject(withValue(range.low))) << range.name;
            EXPECT_NO_THROW(checkObject(withValue(range.high))) << range.name;
            // NaN is tried for every object number here, besides the nearest float beyond each
            // end.
            for (const float outside : {std::nextafter(range.low, -1e30f), std::nextafter(range.high, 1e30f), kNan}) {
                try {
                    checkObject(withValue(outside));
                    ADD_FAILURE() << range.name << " accepted " << outside;
                } catch (const std::invalid_argument& e) {
                    // Object messages begin with the shape, for example "box mass must be from",
                    // whereas the robot's begin with the number's name alone.
                    const std::string expected = std::string(box ? "box " : "cylinder ") + std::string(range.name);
                    EXPECT_EQ(std::string(e.what()).rfind(expected + " must be from ", 0), 0u) << e.what();
                }
            }
        }
    }
}

// The fastest robot the ranges allow, driven by the largest velocity commands both
// ways, keeps every reading finite: no step overflows.
TEST(ConfigCheckTest, TheExtremesOfTheRangesNeverOverflowAStep) {
    DriveConfig robot;
    robot.wheelRadius = 0.5f;
    // The largest wheels on the narrowest track turn the robot fastest. Wheels running opposite
    // ways at 1000 rad/s and 0.5 m radius move at 500 m/s each, which gives (500 + 500) / 0.02 =
    // 50000 rad/s, or 2500 rad in one 0.05 s step.
    robot.trackWidth = 0.02f;
    robot.maxWheelRate = 1000;
    robot.motorTimeConstant = 0;
    robot.radPerTick = 6.2832f;
    robot.ticksPerSecondPerBemf = 1000;
    robot.viscousFriction = 0;
    robot.coulombFriction = 0;
    robot.bemfNoiseScale = 1e4f;
    // The open floor comes first, then the same robot with a wall at x = 50 cm, so that the
    // collision handling meets these speeds as well.
    for (const bool walled : {false, true}) {
        if (walled) {
            robot.world = {200, 100, {{ShapeKind::Wall, 50, -50, 50, 50, 0}}};
        }
        // The values only count as extremes of the allowed ranges while checkConfig accepts them;
        // if a range is narrowed, this line fails first.
        ASSERT_NO_THROW(checkConfig(robot));
        DriveSimulator sim(robot);
        // The smallest 32-bit integer has no positive counterpart: its magnitude, 2147483648,
        // doesn't fit the type. Code that negates the command for a reversed motor or takes its
        // absolute value has to widen it first.
        sim.setMotorVelocity(robot.leftPort, std::numeric_limits<std::int32_t>::min());
        sim.setMotorVelocity(robot.rightPort, std::numeric_limits<std::int32_t>::max());
        // On the open floor 5000 steps make 250 simulated seconds, long enough for a value that
        // grows from step to step to show up.
        for (int i = 0; i < (walled ? 3 : 5000); ++i) {
            sim.step(0.05f);
            const SimPose pose = sim.pose();
            // Checked after each step and not just at the end, so the failure names the step at
            // which a value first stopped being finite. isfinite rejects both infinities and NaN.
            ASSERT_TRUE(std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.heading)) << "step " << i;
            ASSERT_TRUE(std::isfinite(sim.imu().heading) && std::isfinite(sim.imu().integratedVelocity[0]) &&
                        std::isfinite(sim.imu().linearAcceleration[1]))
                << "step " << i;
        }
        // A position move is the other kind of motor command, given here with its two numbers at
        // opposite ends of the 32-bit range, so their difference doesn't fit 32 bits either.
        sim.moveMotorTo(robot.leftPort, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        sim.step(0.05f);
        EXPECT_TRUE(std::isfinite(sim.state.wheelRate[0]));
    }
}

}  // namespace

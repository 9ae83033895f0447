// A user's description is refused, with a message naming what is wrong, exactly where
// the simulator would break or give meaningless results.

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sim/services/ConfigCheck.hpp"

namespace {

using namespace tessik::sim;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BadConfig {
    const char* name;
    std::function<void(DriveConfig&)> spoil;
    const char* message;  // a part of the error text
};

class BadConfigTest : public ::testing::TestWithParam<BadConfig> {};

TEST_P(BadConfigTest, IsRefusedWithItsReason) {
    DriveConfig config;
    GetParam().spoil(config);
    try {
        checkConfig(config);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigTest,
    ::testing::Values(
        BadConfig{"LeftPortAboveThree", [](DriveConfig& c) { c.rightPort = 4; }, "wheel port 4 is outside"},
        BadConfig{"FourWheelPort", [](DriveConfig& c) {
                      c.layout = DriveLayout::FourWheel;
                      c.wheelPorts[3] = 200;
                  }, "wheel port 200"},
        BadConfig{"NanRadius", [](DriveConfig& c) { c.wheelRadius = kNan; }, "wheel radius must be a finite number"},
        BadConfig{"ZeroTrack", [](DriveConfig& c) { c.trackWidth = 0; }, "track width must be greater than 0"},
        BadConfig{"InfinitePivot", [](DriveConfig& c) { c.pivotY = -kInf; }, "pivot y must be a finite number"},
        // Above (1 + exp(-0.05 / 0.1)) / 0.05 = 32.13 the wheel rates grow without bound.
        BadConfig{"DivergingViscousFriction", [](DriveConfig& c) { c.viscousFriction = 33; },
                  "viscous friction must be at most 32.13 with a time constant of 0.1 s"},
        BadConfig{"NegativeFriction", [](DriveConfig& c) { c.coulombFriction = -1; }, "coulomb friction must be 0 or more"},
        BadConfig{"NegativeNoise", [](DriveConfig& c) { c.bemfNoiseScale = -0.5f; }, "bemf noise must be 0 or more"},
        BadConfig{"SensorPort", [](DriveConfig& c) { c.sensors[6] = {}; }, "sensor port 6 is outside the analog ports 0-5"},
        BadConfig{"SensorRange", [](DriveConfig& c) { c.sensors[1].range = 0; }, "sensor range must be greater than 0"},
        BadConfig{"SensorKind", [](DriveConfig& c) { c.sensors[1].kind = static_cast<SensorKind>(2); }, "unknown sensor kind 2"},
        BadConfig{"WallPoint", [](DriveConfig& c) { c.world.shapes.push_back({ShapeKind::Wall, 0, kNan, 1, 1, 0}); },
                  "wall end point must be a finite number"},
        BadConfig{"LineThickness", [](DriveConfig& c) { c.world.shapes.push_back({ShapeKind::Line, 0, 0, 1, 1, -2}); },
                  "line thickness must be 0 or more"},
        BadConfig{"ShapeKind", [](DriveConfig& c) { c.world.shapes.push_back({static_cast<ShapeKind>(5)}); },
                  "unknown shape kind 5"},
        BadConfig{"ArenaHeight", [](DriveConfig& c) { c.world.height = kNan; }, "arena height"},
        BadConfig{"StartPose", [](DriveConfig& c) { c.startPoses.push_back({"start", {0, 0, kInf}}); },
                  "pose heading must be a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigCheckTest, DefaultsAndLimitValuesAreAccepted) {
    DriveConfig config;
    EXPECT_NO_THROW(checkConfig(config));
    // Zero lag, no friction and no noise are meaningful choices, not mistakes.
    config.motorTimeConstant = 0;
    config.viscousFriction = 0;
    config.coulombFriction = 0;
    config.rightPort = 3;
    config.world = {0, 0, {{ShapeKind::Wall, 5, 5, 5, 5, 0}}};
    config.sensors[5] = {SensorKind::LineSensor};
    EXPECT_NO_THROW(checkConfig(config));
    // Strong damping that the step still integrates stably: the rate factor stays above -1.
    config.motorTimeConstant = 0.1f;
    config.viscousFriction = 32;
    EXPECT_NO_THROW(checkConfig(config));
}

TEST(ConfigCheckTest, TwoWheelsIgnoreTheFourWheelPortList) {
    DriveConfig config;
    config.wheelPorts = {9, 9, 9, 9};
    EXPECT_NO_THROW(checkConfig(config));
}

TEST(ConfigCheckTest, SensorListsNeedOneSensorPerPort) {
    const SensorPlacement front{2, {}};
    EXPECT_NO_THROW(checkSensors({front, {3, {}}}));
    EXPECT_THROW(checkSensors({front, front}), std::invalid_argument);
    EXPECT_THROW(checkSensor({-1, {}}), std::invalid_argument);
}

TEST(RobotPartsTest, WheelsAndSensorsGoIntoTheConfigAndComeBack) {
    DriveConfig config;
    applyWheels(config, {DriveLayout::FourWheel, {3, 2, 1, 0}, {true, false, false, true}});
    EXPECT_EQ(config.layout, DriveLayout::FourWheel);
    EXPECT_EQ(config.wheelPorts, (std::array<std::uint8_t, 4>{3, 2, 1, 0}));
    const WheelLayout back = wheelLayout(config);
    EXPECT_EQ(back.ports, (std::array<int, 4>{3, 2, 1, 0}));
    EXPECT_EQ(back.reversed, (std::array<bool, 4>{true, false, false, true}));

    applyWheels(config, {DriveLayout::TwoWheel, {2, 3}, {false, true}});
    EXPECT_EQ(config.layout, DriveLayout::TwoWheel);
    EXPECT_EQ(config.leftPort, 2);
    EXPECT_TRUE(config.rightReversed);

    applySensors(config, {{4, {SensorKind::LineSensor}}, {1, {}}});
    const auto sensors = sensorPlacements(config);
    ASSERT_EQ(sensors.size(), 2u);
    EXPECT_EQ(sensors[0].port, 1);  // sorted by port
    EXPECT_EQ(sensors[1].mount.kind, SensorKind::LineSensor);
}

}  // namespace

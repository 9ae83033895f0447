#pragma once
// Everything a user sets to describe a simulated robot: footprint, drive geometry,
// motor wiring, wheel dynamics, noise, world, sensors and bump sensors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/physics/BumpMount.hpp"
#include "sim/physics/SensorMount.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

// Any value other than FourWheel behaves as TwoWheel.
enum class DriveLayout : std::uint8_t { TwoWheel = 0, FourWheel = 1 };

struct NamedPose {
    std::string name;
    SimPose pose;
};

// The first entry called `name`, or null.
const SimPose* findPose(const std::vector<NamedPose>& poses, std::string_view name);

// Defaults describe a small two-wheeled robot on motor ports 0 (left) and 1 (right).
// Lengths of the footprint, the world and the mounts are in cm; the drive geometry in m.
struct DriveConfig {
    std::string name = "robot";  // the robot's name, for the user's own labels

    float footprintWidth = 18.0f;   // cm across the heading
    float footprintLength = 20.0f;  // cm along the heading
    // Offset of the pose point (what the pose describes, and what the robot turns
    // about) in the chassis frame, cm forward and left.
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    float wheelRadius = 0.03f;  // m
    float trackWidth = 0.15f;   // m between left and right wheels
    float wheelBase = 0.15f;    // m between front and rear axles (FourWheel)
    DriveLayout layout = DriveLayout::TwoWheel;
    // TwoWheel: wheel 0 is the left wheel, wheel 1 the right one.
    std::uint8_t leftPort = 0;
    std::uint8_t rightPort = 1;
    bool leftReversed = false;  // the wheel turns against its motor's command
    bool rightReversed = false;
    // FourWheel: wheels 0 and 2 on the left, 1 and 3 on the right.
    std::array<std::uint8_t, 4> wheelPorts{0, 1, 2, 3};
    std::array<bool, 4> wheelReversed{false, false, false, false};
    float maxWheelRate = 20.0f;          // rad/s at a 100 % command
    float motorTimeConstant = 0.1f;      // s, lag from target to wheel rate
    float radPerTick = 0.0043633231f;    // wheel angle of one encoder tick (1440 per turn)
    float ticksPerSecondPerBemf = 1.0f;  // encoder ticks per second of one BEMF unit
    float viscousFriction = 0.5f;        // 1/s
    float coulombFriction = 1.0f;        // rad/s^2; also the static-friction threshold
    // Coefficient of friction between the footprint's outline and a wall: how much of a
    // slide along a wall the push into it holds back (none at 0).
    float wallFriction = 0.3f;
    float bemfNoiseScale = 0.0f;         // BEMF units per noise sample; <= 0 keeps readings exact

    SimWorld world;
    // Simulated analog sensors by analog port.
    std::unordered_map<std::uint8_t, SensorMount> sensors;
    // Simulated bump sensors by digital port.
    std::unordered_map<std::uint8_t, BumpMount> bumpers;

    // Named places to put the robot down; the simulator starts at the first one
    // (at the origin when there is none).
    std::vector<NamedPose> startPoses;
    // Named places of interest in the world (goals, checkpoints) for programs and tests
    // to look up; the simulator does not use them.
    std::vector<NamedPose> waypoints;

    // BEMF noise: the generator's seed (read when the simulator is made, so a run
    // repeats), and the mean (a steady bias) and spread of a sample before scaling.
    std::uint32_t seed = std::mt19937::default_seed;
    float bemfNoiseMean = 0.0f;
    float bemfNoiseStddev = 1.0f;
};

// The wheels that take part in the configured layout, in wheel order.
struct DrivenWheels {
    std::size_t count = 0;
    std::array<std::uint8_t, 4> ports{};
    std::array<bool, 4> reversed{};
};

DrivenWheels drivenWheels(const DriveConfig& config);

}  // namespace tessik::sim

#pragma once
// The pieces a user describes a simulated robot with, in the shape they are written in
// (wheel lists, sensors and bump sensors with their port), and how they go into a DriveConfig.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/physics/BumpMount.hpp"
#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SensorMount.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

// Ports are plain ints so that a bad value is seen before it is narrowed to a byte.
struct WheelLayout {
    DriveLayout layout = DriveLayout::TwoWheel;
    std::array<int, 4> ports{0, 1, 2, 3};  // TwoWheel: left, right; FourWheel: wheels 0-3
    std::array<bool, 4> reversed{};

    std::size_t count() const { return layout == DriveLayout::FourWheel ? 4 : 2; }
};

struct SensorPlacement {
    int port = 0;  // analog port
    SensorMount mount;
};

struct BumpPlacement {
    int port = 0;  // digital port
    BumpMount mount;
};

WheelLayout wheelLayout(const DriveConfig& robot);
void applyWheels(DriveConfig& robot, const WheelLayout& wheels);  // checked by checkWheels first

// Sorted by port.
std::vector<SensorPlacement> sensorPlacements(const DriveConfig& robot);
void applySensors(DriveConfig& robot, const std::vector<SensorPlacement>& sensors);  // checked by checkSensors first

// Sorted by port. A named side gets the ends of that side of the robot's footprint.
std::vector<BumpPlacement> bumpPlacements(const DriveConfig& robot);
void applyBumpers(DriveConfig& robot, const std::vector<BumpPlacement>& bumpers);  // checked by checkBumpers first

// m/s the robot settles at driving straight ahead with every wheel at 100 %, in steps
// of the virtual clock's largest slice.
float topSpeed(const DriveConfig& robot);

// The robot put into `world`, starting at `start`, with its BEMF noise seeded by `seed`.
DriveConfig assembleConfig(const DriveConfig& robot, const SimWorld& world, const SimPose& start, std::uint32_t seed);

}  // namespace tessik::sim

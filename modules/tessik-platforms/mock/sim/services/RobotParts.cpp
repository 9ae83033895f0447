/*
 * Translates between a DriveConfig and the wheel, sensor and bumper lists a user writes. The
 * readers return copies and leave the robot alone, while the apply functions overwrite it in place
 * and narrow ports to a byte without checking them, so the checks have to run first. Named bumper
 * sides are worked out from the robot as it stands at that moment, so whatever shapes its
 * footprint must be set before the bumpers are applied.
 */
#include "sim/services/RobotParts.hpp"

#include <algorithm>

#include "sim/physics/Bumper.hpp"
#include "sim/physics/WheelModel.hpp"
#include "sim/services/VirtualClock.hpp"

namespace tessik::sim {

namespace {

// The mounts of a port-keyed table as placements, by port, so descriptions repeat.
template <class Placement, class Table>
std::vector<Placement> byPort(const Table& table) {
    std::vector<Placement> placements;
    for (const auto& [port, mount] : table) {
        placements.push_back({port, mount});
    }
    std::ranges::sort(placements, {}, &Placement::port);
    return placements;
}

}  // namespace

WheelLayout wheelLayout(const DriveConfig& robot) {
    WheelLayout result;
    // Any layout other than FourWheel is reported as TwoWheel. Slots from wheels.count on keep
    // their default port and are not reversed.
    result.layout = robot.layout == DriveLayout::FourWheel ? DriveLayout::FourWheel : DriveLayout::TwoWheel;
    const DrivenWheels wheels = drivenWheels(robot);
    for (std::size_t i = 0; i < wheels.count; ++i) {
        result.ports[i] = wheels.ports[i];
        result.reversed[i] = wheels.reversed[i];
    }
    return result;
}

// Only the fields of the chosen layout are written; those of the other keep their old values.
void applyWheels(DriveConfig& robot, const WheelLayout& wheels) {
    robot.layout = wheels.layout;
    if (wheels.layout == DriveLayout::FourWheel) {
        for (std::size_t i = 0; i < 4; ++i) {
            robot.wheelPorts[i] = static_cast<std::uint8_t>(wheels.ports[i]);
            robot.wheelReversed[i] = wheels.reversed[i];
        }
        return;
    }
    robot.leftPort = static_cast<std::uint8_t>(wheels.ports[0]);
    robot.rightPort = static_cast<std::uint8_t>(wheels.ports[1]);
    robot.leftReversed = wheels.reversed[0];
    robot.rightReversed = wheels.reversed[1];
}

std::vector<SensorPlacement> sensorPlacements(const DriveConfig& robot) {
    return byPort<SensorPlacement>(robot.sensors);
}

// Replaces the whole table. If two entries share a port, the later one wins.
void applySensors(DriveConfig& robot, const std::vector<SensorPlacement>& sensors) {
    robot.sensors.clear();
    for (const SensorPlacement& sensor : sensors) {
        robot.sensors[static_cast<std::uint8_t>(sensor.port)] = sensor.mount;
    }
}

std::vector<BumpPlacement> bumpPlacements(const DriveConfig& robot) {
    return byPort<BumpPlacement>(robot.bumpers);
}

void applyBumpers(DriveConfig& robot, const std::vector<BumpPlacement>& bumpers) {
    robot.bumpers.clear();
    for (const BumpPlacement& bumper : bumpers) {
        BumpMount mount = bumper.mount;
        // A Stretch keeps the ends it came with; for a named side they are overwritten.
        if (mount.side != BumpSide::Stretch) {
            const OutlineStretch side = sideStretch(robot, mount.side);
            mount.x1 = side.x1;
            mount.y1 = side.y1;
            mount.x2 = side.x2;
            mount.y2 = side.y2;
        }
        robot.bumpers[static_cast<std::uint8_t>(bumper.port)] = std::move(mount);
    }
}

float topSpeed(const DriveConfig& robot) {
    return robot.wheelRadius * topWheelRate(robot, static_cast<float>(VirtualClock::kMaxSlice));
}

DriveConfig assembleConfig(const DriveConfig& robot, const SimWorld& world, const SimPose& start, std::uint32_t seed) {
    DriveConfig config = robot;
    config.world = world;
    // The start pose replaces any the robot had.
    config.startPoses = {{"start", start}};
    config.seed = seed;
    return config;
}

}  // namespace tessik::sim

/*
 * Converts between a drive configuration and plain wheel and sensor lists, and assembles the
 * configuration for a simulation from its parts. The apply functions write an edited list back
 * into an existing configuration and leave its unrelated fields alone.
 */
#include "sim/RobotSpec.hpp"

#include <algorithm>

namespace tessik::sim {

WheelSpec wheelSpec(const DriveConfig& robot) {
    WheelSpec spec;
    // Anything other than FourWheel is reported as TwoWheel.
    spec.layout = robot.layout == DriveLayout::FourWheel ? DriveLayout::FourWheel : DriveLayout::TwoWheel;
    const DrivenWheels wheels = drivenWheels(robot);
    // Slots past the driven wheels' count keep their WheelSpec defaults.
    for (std::size_t i = 0; i < wheels.count; ++i) {
        spec.ports[i] = wheels.ports[i];
        spec.reversed[i] = wheels.reversed[i];
    }
    return spec;
}

void applyWheels(DriveConfig& robot, const WheelSpec& wheels) {
    robot.layout = wheels.layout;
    if (wheels.layout == DriveLayout::FourWheel) {
        for (std::size_t i = 0; i < 4; ++i) {
            robot.wheelPorts[i] = static_cast<std::uint8_t>(wheels.ports[i]);
            robot.wheelReversed[i] = wheels.reversed[i];
        }
        return;
    }
    // With two wheels, index 0 is the left one and index 1 the right. The four-wheel arrays are
    // left as they were.
    robot.leftPort = static_cast<std::uint8_t>(wheels.ports[0]);
    robot.rightPort = static_cast<std::uint8_t>(wheels.ports[1]);
    robot.leftReversed = wheels.reversed[0];
    robot.rightReversed = wheels.reversed[1];
}

std::vector<SensorSpec> sensorSpecs(const DriveConfig& robot) {
    std::vector<SensorSpec> specs;
    for (const auto& [port, mount] : robot.sensors) {
        specs.push_back({port, mount});
    }
    // Sorting by port makes the list independent of the order in which the container yields its
    // sensors.
    std::ranges::sort(specs, {}, &SensorSpec::port);
    return specs;
}

void applySensors(DriveConfig& robot, const std::vector<SensorSpec>& sensors) {
    robot.sensors.clear();
    for (const SensorSpec& sensor : sensors) {
        // If two entries name the same port, the later one replaces the earlier.
        robot.sensors[static_cast<std::uint8_t>(sensor.port)] = sensor.mount;
    }
}

DriveConfig assembleConfig(const DriveConfig& robot, const SimWorld& world, const SimPose& start, std::uint32_t seed) {
    DriveConfig config = robot;
    config.world = world;
    // Replaces whatever start poses the robot had with this single one.
    config.startPoses = {{"start", start}};
    config.seed = seed;
    return config;
}

}  // namespace tessik::sim

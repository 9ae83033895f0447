#include "sim/services/ConfigCheck.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "sim/physics/Trail.hpp"
#include "sim/services/VirtualClock.hpp"

namespace tessik::sim {

namespace {

constexpr int kWheelPorts = 4;   // motor ports the simulator has targets for
constexpr int kSensorPorts = 6;  // analog ports the mock state asks about

[[noreturn]] void refuse(std::string message) { throw std::invalid_argument(std::move(message)); }

void requireFinite(float value, std::string_view what) {
    if (!std::isfinite(value)) {
        refuse(fmt::format("{} must be a finite number (got {})", what, value));
    }
}

void requireNotNegative(float value, std::string_view what) {
    requireFinite(value, what);
    if (value < 0.0f) {
        refuse(fmt::format("{} must be 0 or more (got {})", what, value));
    }
}

void requirePositive(float value, std::string_view what) {
    requireFinite(value, what);
    if (value <= 0.0f) {
        refuse(fmt::format("{} must be greater than 0 (got {})", what, value));
    }
}

// The step applies viscous friction explicitly: over one step of dt the wheel rate is
// multiplied by exp(-dt / tau) - dt * viscous. Past -1 that factor makes the rate swing
// ever wider, until the pose is infinite and then NaN; the longest step is the worst.
void requireStableFriction(const DriveConfig& robot) {
    constexpr auto dt = static_cast<float>(VirtualClock::kMaxSlice);
    const float lag = std::exp(-dt / std::max(robot.motorTimeConstant, 1e-4f));
    const float limit = (1.0f + lag) / dt;
    if (robot.viscousFriction > limit) {
        refuse(fmt::format("viscous friction must be at most {:.4g} with a time constant of {} s, or the "
                           "{} s simulation step diverges (got {})",
                           limit, robot.motorTimeConstant, dt, robot.viscousFriction));
    }
}

}  // namespace

void checkPose(const SimPose& pose) {
    requireFinite(pose.x, "pose x");
    requireFinite(pose.y, "pose y");
    requireFinite(pose.heading, "pose heading");
}

void checkShape(const WorldShape& shape) {
    if (shape.kind != ShapeKind::Line && shape.kind != ShapeKind::Wall) {
        refuse(fmt::format("unknown shape kind {}", static_cast<int>(shape.kind)));
    }
    const std::string_view what = shape.kind == ShapeKind::Wall ? "wall" : "line";
    for (const float coordinate : {shape.x1, shape.y1, shape.x2, shape.y2}) {
        requireFinite(coordinate, fmt::format("{} end point", what));
    }
    requireNotNegative(shape.thickness, fmt::format("{} thickness", what));
}

void checkWorld(const SimWorld& world) {
    requireNotNegative(world.width, "arena width");
    requireNotNegative(world.height, "arena height");
    for (const WorldShape& shape : world.shapes) {
        checkShape(shape);
    }
}

void checkWheels(const WheelLayout& wheels) {
    if (wheels.layout != DriveLayout::TwoWheel && wheels.layout != DriveLayout::FourWheel) {
        refuse(fmt::format("unknown drive layout {}", static_cast<int>(wheels.layout)));
    }
    for (std::size_t i = 0; i < wheels.count(); ++i) {
        if (wheels.ports[i] < 0 || wheels.ports[i] >= kWheelPorts) {
            refuse(fmt::format("wheel port {} is outside the motor ports 0-{}", wheels.ports[i], kWheelPorts - 1));
        }
    }
}

void checkSensor(const SensorPlacement& sensor) {
    if (sensor.port < 0 || sensor.port >= kSensorPorts) {
        refuse(fmt::format("sensor port {} is outside the analog ports 0-{}", sensor.port, kSensorPorts - 1));
    }
    const SensorMount& mount = sensor.mount;
    if (mount.kind != SensorKind::LineSensor && mount.kind != SensorKind::DistanceSensor) {
        refuse(fmt::format("unknown sensor kind {}", static_cast<int>(mount.kind)));
    }
    requireFinite(mount.mountX, "sensor x");
    requireFinite(mount.mountY, "sensor y");
    requireFinite(mount.mountZ, "sensor height");
    requireNotNegative(mount.fieldOfView, "sensor field of view");
    requireFinite(mount.mountAngle, "sensor angle");
    requirePositive(mount.range, "sensor range");
}

void checkSensors(const std::vector<SensorPlacement>& sensors) {
    std::set<int> ports;
    for (const SensorPlacement& sensor : sensors) {
        checkSensor(sensor);
        if (!ports.insert(sensor.port).second) {
            refuse(fmt::format("two sensors on analog port {}", sensor.port));
        }
    }
}

void checkRobot(const DriveConfig& robot) {
    requirePositive(robot.footprintWidth, "footprint width");
    requirePositive(robot.footprintLength, "footprint length");
    requireFinite(robot.pivotX, "pivot x");
    requireFinite(robot.pivotY, "pivot y");
    requirePositive(robot.wheelRadius, "wheel radius");
    requirePositive(robot.trackWidth, "track width");
    requirePositive(robot.wheelBase, "wheel base");
    checkWheels(wheelLayout(robot));
    requirePositive(robot.maxWheelRate, "max wheel rate");
    requireNotNegative(robot.motorTimeConstant, "time constant");
    requirePositive(robot.radPerTick, "rad per tick");
    requirePositive(robot.ticksPerSecondPerBemf, "ticks per second per bemf");
    requireNotNegative(robot.viscousFriction, "viscous friction");
    requireStableFriction(robot);
    requireNotNegative(robot.coulombFriction, "coulomb friction");
    requireNotNegative(robot.bemfNoiseScale, "bemf noise");
    requireFinite(robot.bemfNoiseMean, "bemf noise mean");
    requireNotNegative(robot.bemfNoiseStddev, "bemf noise spread");
    checkSensors(sensorPlacements(robot));
}

void checkConfig(const DriveConfig& config) {
    checkRobot(config);
    checkWorld(config.world);
    for (const NamedPose& start : config.startPoses) {
        checkPose(start.pose);
    }
}

void checkTrailLimit(std::size_t limit) {
    if (limit < Trail::kSmallestLimit || limit > Trail::kLargestLimit) {
        refuse(fmt::format("trail limit must be at least {} and at most {} (got {})", Trail::kSmallestLimit,
                           Trail::kLargestLimit, limit));
    }
}

}  // namespace tessik::sim

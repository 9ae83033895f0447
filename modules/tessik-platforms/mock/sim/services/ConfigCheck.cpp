/*
 * Refuses simulator descriptions whose numbers, ports, kinds or counts the simulation cannot work
 * with, by throwing std::invalid_argument at the first one found. checkConfig goes through the
 * robot, then the world, then the start poses, and each of these hands its parts to smaller checks
 * that can also be called alone. Parameters with a range of their own come as lists from
 * robotNumbers and objectNumbers, so that a check is one loop over value and range. Kinds and
 * single ranges are tested before the checks that build on them, such as friction stability or the
 * fit of a bump sensor to the footprint. Nothing is corrected or clamped, and the checks keep no
 * state between calls.
 */
#include "sim/services/ConfigCheck.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "sim/physics/Bumper.hpp"
#include "sim/physics/Trail.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/services/VirtualClock.hpp"

namespace tessik::sim {

namespace {

constexpr int kWheelPorts = 4;   // motor ports the simulator has targets for
constexpr int kSensorPorts = 6;  // analog ports the mock state asks about
constexpr int kBumpPorts = 16;   // digital ports the mock state asks about
// 2 pi is 6.283185..., so a full turn worked out in float still lies inside the ranges that end
// here.
constexpr float kTurn = 6.2832f;  // a full turn in rad, rounded up

// Ranges of the world, poses and sensors; each check names what it tests.
constexpr Range kWorldSize{"", "cm", 0.0f, 1e5f};
constexpr Range kWorldCoordinate{"", "cm", -1e5f, 1e5f};
constexpr Range kThickness{"", "cm", 0.0f, 1e4f};
constexpr Range kHeading{"", "rad", -kTurn, kTurn};
constexpr Range kMount{"", "cm", -500.0f, 500.0f};
constexpr Range kSensorAngle{"", "rad", -kTurn, kTurn};
constexpr Range kFieldOfView{"", "rad", 0.0f, kTurn};
constexpr Range kSensorRange{"", "cm", 0.1f, 1e4f};
constexpr Range kSensorNoise{"", "", 0.0f, 1023.0f};  // reading counts, as wide as a reading

// Every refusal goes through here, which gives all checks the same exception type. It never
// returns, so code after a call may rely on the tested condition.
[[noreturn]] void refuse(std::string message) { throw std::invalid_argument(std::move(message)); }

// For values that have no range of their own, where only NaN and the infinities are ruled out.
void requireFinite(float value, std::string_view what) {
    if (!std::isfinite(value)) {
        refuse(fmt::format("{} must be a finite number (got {})", what, value));
    }
}

// The finite test has to come first: NaN < 0 is false, so NaN would pass the sign test below, and
// so would plus infinity.
void requireNotNegative(float value, std::string_view what) {
    requireFinite(value, what);
    if (value < 0.0f) {
        refuse(fmt::format("{} must be 0 or more (got {})", what, value));
    }
}

// NaN fails both comparisons, so it is refused with the same message.
void requireWithin(float value, const Range& range, std::string_view name) {
    if (!(value >= range.low && value <= range.high)) {
        // The extra space goes in only when there is a unit, so that a plain number's range does
        // not end in a stray blank.
        refuse(fmt::format("{} must be from {} to {}{}{} (got {})", name, range.low, range.high,
                           range.unit.empty() ? "" : " ", range.unit, value));
    }
}

// For ranges that carry their parameter's name. The ranges at the top of the file have an empty
// name and need the overload above, or the message would not say what was wrong.
void requireWithin(float value, const Range& range) { requireWithin(value, range, range.name); }

// The step applies viscous friction explicitly: over one step of dt the wheel rate is
// multiplied by exp(-dt / tau) - dt * viscous. Past -1 that factor makes the rate swing
// ever wider, until the pose is infinite and then NaN; the longest step is the worst.
void requireStableFriction(const DriveConfig& robot) {
    // The longest slice the clock hands to a step, and so the worst case for the explicit friction
    // term.
    constexpr auto dt = static_cast<float>(VirtualClock::kMaxSlice);
    // A time constant of 0 is within its range; the floor keeps the division defined and makes the
    // lag practically 0.
    const float lag = std::exp(-dt / std::max(robot.motorTimeConstant, 1e-4f));
    // Solves exp(-dt / tau) - dt * viscous >= -1 for viscous. With a dt of 0.05 s, for example, a
    // motor without lag would allow 1 / 0.05 = 20 1/s, and a very slow one, whose exponential is
    // close to 1, nearly 40 1/s.
    const float limit = (1.0f + lag) / dt;
    if (robot.viscousFriction > limit) {
        refuse(fmt::format("viscous_friction must be at most {:.4g} 1/s with a time_constant of {} s, or the "
                           "{} s simulation step diverges (got {})",
                           limit, robot.motorTimeConstant, dt, robot.viscousFriction));
    }
}

}  // namespace

// Within these, the products of the largest values with the largest velocity command
// (2^31 BEMF units) stay far below a float's limit over any number of steps.
std::vector<RangedNumber> robotNumbers(const DriveConfig& robot) {
    // These ranges are static because RangedNumber holds only a reference to its Range: as plain
    // locals they would be gone by the time the caller reads the returned vector.
    static constexpr Range kWheelRadius{"wheel_radius", "m", 0.005f, 0.5f};
    static constexpr Range kTrackWidth{"track_width", "m", 0.02f, 2.0f};
    static constexpr Range kWheelBase{"wheel_base", "m", 0.02f, 2.0f};
    static constexpr Range kFootprintWidth{"footprint_width", "cm", 1.0f, 500.0f};
    static constexpr Range kFootprintLength{"footprint_length", "cm", 1.0f, 500.0f};
    static constexpr Range kPivotX{"pivot_x", "cm", -500.0f, 500.0f};
    static constexpr Range kPivotY{"pivot_y", "cm", -500.0f, 500.0f};
    static constexpr Range kMaxWheelRate{"max_wheel_rate", "rad/s", 0.1f, 1000.0f};
    static constexpr Range kTimeConstant{"time_constant", "s", 0.0f, 10.0f};
    // The largest command with the upper ends of this range and the next gives 2^31 * 1000 *
    // 6.2832, about 1.3e13 rad/s, where a float reaches about 3.4e38.
    static constexpr Range kRadPerTick{"rad_per_tick", "rad", 1e-6f, kTurn};
    static constexpr Range kTicksPerBemf{"ticks_per_second_per_bemf", "ticks/s per BEMF unit", 1e-3f, 1e3f};
    static constexpr Range kViscous{"viscous_friction", "1/s", 0.0f, 1e3f};
    static constexpr Range kCoulomb{"coulomb_friction", "rad/s^2", 0.0f, 1e4f};
    static constexpr Range kBemfNoise{"bemf_noise", "BEMF units", 0.0f, 1e4f};
    static constexpr Range kWallFriction{"wall_friction", "coefficient", 0.0f, 10.0f};
    return {
        {kWheelRadius, robot.wheelRadius},       {kTrackWidth, robot.trackWidth},
        {kWheelBase, robot.wheelBase},           {kFootprintWidth, robot.footprintWidth},
        {kFootprintLength, robot.footprintLength}, {kPivotX, robot.pivotX},
        {kPivotY, robot.pivotY},                 {kMaxWheelRate, robot.maxWheelRate},
        {kTimeConstant, robot.motorTimeConstant}, {kRadPerTick, robot.radPerTick},
        {kTicksPerBemf, robot.ticksPerSecondPerBemf}, {kViscous, robot.viscousFriction},
        {kCoulomb, robot.coulombFriction},       {kBemfNoise, robot.bemfNoiseScale},
        {kWallFriction, robot.wallFriction},
    };
}

// Objects a small robot can push or meet: from a marble to a 10 m crate, a feather to a
// tonne, floor friction up to rubber on concrete's, no faster than the fastest robot.
std::vector<RangedNumber> objectNumbers(const WorldObject& object) {
    static constexpr Range kX{"x", "cm", -1e5f, 1e5f};
    static constexpr Range kY{"y", "cm", -1e5f, 1e5f};
    static constexpr Range kObjectHeading{"heading", "rad", -kTurn, kTurn};
    static constexpr Range kLength{"length", "cm", 1.0f, 1000.0f};
    static constexpr Range kWidth{"width", "cm", 1.0f, 1000.0f};
    static constexpr Range kDiameter{"diameter", "cm", 1.0f, 1000.0f};
    static constexpr Range kMass{"mass", "kg", 0.001f, 1000.0f};
    static constexpr Range kFriction{"friction", "", 0.0f, 2.0f};
    static constexpr Range kSpeed{"speed", "cm/s", 0.0f, 1000.0f};
    std::vector<RangedNumber> numbers{{kX, object.start.x}, {kY, object.start.y}, {kObjectHeading, object.start.heading}};
    // A cylinder keeps its diameter in width, and its length is not looked at. Every other shape
    // value is listed as a box, so checkObject rules out unknown shapes before it asks for this
    // list.
    if (object.shape == ObjectShape::Cylinder) {
        numbers.push_back({kDiameter, object.width});
    } else {
        numbers.push_back({kLength, object.length});
        numbers.push_back({kWidth, object.width});
    }
    numbers.push_back({kMass, object.mass});
    numbers.push_back({kFriction, object.friction});
    numbers.push_back({kSpeed, object.speed});
    return numbers;
}

// A heading beyond one full turn either way is refused, not wrapped: 7 rad does not pass.
void checkPose(const SimPose& pose) {
    requireWithin(pose.x, kWorldCoordinate, "pose x");
    requireWithin(pose.y, kWorldCoordinate, "pose y");
    requireWithin(pose.heading, kHeading, "pose heading");
}

void checkShape(const WorldShape& shape) {
    // An enum can hold a number that names no kind, for instance after a cast. Such a value is
    // refused first, because the code below calls whatever is not a wall a line.
    if (shape.kind != ShapeKind::Line && shape.kind != ShapeKind::Wall) {
        refuse(fmt::format("unknown shape kind {}", static_cast<int>(shape.kind)));
    }
    const std::string_view what = shape.kind == ShapeKind::Wall ? "wall" : "line";
    for (const float coordinate : {shape.x1, shape.y1, shape.x2, shape.y2}) {
        requireWithin(coordinate, kWorldCoordinate, fmt::format("{} end point", what));
    }
    requireWithin(shape.thickness, kThickness, fmt::format("{} thickness", what));
}

void checkObject(const WorldObject& object) {
    if (object.shape != ObjectShape::Box && object.shape != ObjectShape::Cylinder) {
        refuse(fmt::format("unknown object shape {}", static_cast<int>(object.shape)));
    }
    const std::string_view what = object.shape == ObjectShape::Cylinder ? "cylinder" : "box";
    for (const RangedNumber& number : objectNumbers(object)) {
        requireWithin(number.value, number.range, fmt::format("{} {}", what, number.range.name));
    }
    // Path points are held to the coordinate limits only; they may lie outside the arena.
    for (const PathPoint& point : object.path) {
        requireWithin(point.x, kWorldCoordinate, fmt::format("{} path point", what));
        requireWithin(point.y, kWorldCoordinate, fmt::format("{} path point", what));
    }
}

void checkWorld(const SimWorld& world) {
    // A size of 0 passes: a world may go without an arena.
    requireWithin(world.width, kWorldSize, "arena width");
    requireWithin(world.height, kWorldSize, "arena height");
    // Only walls count towards the limit; floor lines do not. The count comes before the single
    // shapes, so a world with too many walls is refused for that even if one of them is also
    // malformed.
    const auto walls = static_cast<std::size_t>(std::count_if(
        world.shapes.begin(), world.shapes.end(), [](const WorldShape& shape) { return shape.kind == ShapeKind::Wall; }));
    if (walls > WallGeometry::kWallLimit) {
        refuse(fmt::format("a world holds at most {} walls, not {}", WallGeometry::kWallLimit, walls));
    }
    for (const WorldShape& shape : world.shapes) {
        checkShape(shape);
    }
    for (const WorldObject& object : world.objects) {
        checkObject(object);
    }
}

void checkWheels(const WheelLayout& wheels) {
    // The layout is tested before count() is asked for, so that only the ports of a known layout
    // are walked.
    if (wheels.layout != DriveLayout::TwoWheel && wheels.layout != DriveLayout::FourWheel) {
        refuse(fmt::format("unknown drive layout {}", static_cast<int>(wheels.layout)));
    }
    // Only the bounds are tested. Ports are not compared with each other here, unlike those of the
    // sensors.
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
    // Tested before the mount's numbers, so an unknown kind is reported as such and not as an odd
    // range or angle.
    if (mount.kind != SensorKind::LineSensor && mount.kind != SensorKind::DistanceSensor) {
        refuse(fmt::format("unknown sensor kind {}", static_cast<int>(mount.kind)));
    }
    requireWithin(mount.mountX, kMount, "sensor x");
    requireWithin(mount.mountY, kMount, "sensor y");
    requireWithin(mount.mountZ, kMount, "sensor height");
    requireWithin(mount.fieldOfView, kFieldOfView, "sensor field_of_view");
    requireWithin(mount.mountAngle, kSensorAngle, "sensor angle");
    requireWithin(mount.range, kSensorRange, "sensor range");
    requireWithin(mount.noise, kSensorNoise, "sensor noise");
}

void checkSensors(const std::vector<SensorPlacement>& sensors) {
    std::set<int> ports;
    for (const SensorPlacement& sensor : sensors) {
        checkSensor(sensor);
        // insert() reports false in `second` when the port is already in the set. The sensor has
        // passed its own check by then, so a port outside 0-5 is reported as that and not as a
        // duplicate.
        if (!ports.insert(sensor.port).second) {
            refuse(fmt::format("two sensors on analog port {}", sensor.port));
        }
    }
}

void checkBumper(const BumpPlacement& bumper) {
    if (bumper.port < 0 || bumper.port >= kBumpPorts) {
        refuse(fmt::format("bump sensor port {} is outside the digital ports 0-{}", bumper.port, kBumpPorts - 1));
    }
    const BumpMount& mount = bumper.mount;
    // Compares by order, so Right has to stay the last side: one added after it would be refused
    // here.
    if (mount.side > BumpSide::Right) {
        refuse(fmt::format("unknown bump sensor side {}", static_cast<int>(mount.side)));
    }
    requireWithin(mount.x1, kMount, "bump sensor x1");
    requireWithin(mount.y1, kMount, "bump sensor y1");
    requireWithin(mount.x2, kMount, "bump sensor x2");
    requireWithin(mount.y2, kMount, "bump sensor y2");
}

// Expects the robot's own numbers to have been checked, as checkRobot does. The fit below works
// from them, and a distance of NaN would not count as being over the tolerance.
void checkBumpers(const DriveConfig& robot, const std::vector<BumpPlacement>& bumpers) {
    std::set<int> ports;
    for (const BumpPlacement& bumper : bumpers) {
        checkBumper(bumper);
        if (!ports.insert(bumper.port).second) {
            refuse(fmt::format("two bump sensors on digital port {}", bumper.port));
        }
        const BumpMount& mount = bumper.mount;
        // Only a Stretch is measured against the outline. For the other sides the ends merely have
        // to be within the mount range.
        if (mount.side != BumpSide::Stretch) {
            continue;
        }
        const float off = fitToOutline(robot, mount).distance;
        if (off > kOutlineTolerance) {
            refuse(fmt::format("bump sensor on port {}: its ends ({}, {}) and ({}, {}) cm must lie on one side of the "
                               "footprint's outline, within {} cm (one is {:.3g} cm off)",
                               bumper.port, mount.x1, mount.y1, mount.x2, mount.y2, kOutlineTolerance, off));
        }
    }
}

void checkRobot(const DriveConfig& robot) {
    // The ranges come first because the friction test relies on them: with a NaN in
    // viscous_friction or time_constant its comparison would be false and let the robot through.
    for (const RangedNumber& number : robotNumbers(robot)) {
        requireWithin(number.value, number.range);
    }
    checkWheels(wheelLayout(robot));
    requireStableFriction(robot);
    // The mean may be negative, a constant offset either way; the spread may not.
    requireFinite(robot.bemfNoiseMean, "bemf noise mean");
    requireNotNegative(robot.bemfNoiseStddev, "bemf noise spread");
    checkSensors(sensorPlacements(robot));
    checkBumpers(robot, bumpPlacements(robot));
}

// The first failing check throws, so a description with several mistakes reports only one of them
// at a time, the robot's before the world's.
void checkConfig(const DriveConfig& config) {
    checkRobot(config);
    checkWorld(config.world);
    for (const NamedPose& start : config.startPoses) {
        checkPose(start.pose);
    }
}

void checkTrailLimit(std::size_t limit) {
    // Both limits are themselves accepted.
    if (limit < Trail::kSmallestLimit || limit > Trail::kLargestLimit) {
        refuse(fmt::format("trail limit must be at least {} and at most {} (got {})", Trail::kSmallestLimit,
                           Trail::kLargestLimit, limit));
    }
}

}  // namespace tessik::sim

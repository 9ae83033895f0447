/*
 * Records motor commands as per-port targets, position moves and coasting flags, and turns the
 * wheel and pose state back into encoder, BEMF, analog and bump readings. The command methods turn
 * no wheel themselves; they only change what the state asks for. Commands are indexed by motor
 * port but wheel angles and rates by wheel, so readbacks first look up the port's wheel. Placing
 * the robot or swapping the world refreshes the contacts at once, because bump readings use the
 * stored list.
 */
#include "sim/physics/DriveSimulator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sim/physics/Bumper.hpp"
#include "sim/physics/Sensors.hpp"

namespace tessik::sim {

namespace {

// Matches the four-element per-port arrays in DriveState; the port checks below keep indexing
// inside them, so the sizes must change together.
constexpr std::size_t kMotorPorts = 4;
// The sensors' noise draws apart from the BEMF noise and the IMU's drift, so that none
// of them changes another.
constexpr std::uint32_t kSensorStreamSalt = 0x85ebca6bu;

// Rounds half away from zero like lroundf, but saturates where the value does not fit
// (a runaway wheel or a zero tick scale) and reads NaN as 0, instead of leaving the
// conversion unspecified.
std::int32_t roundToInt32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // A float holds 2^31 exactly but not 2^31 - 1, so the upper test is >=; the lower is < because
    // -2^31 itself fits.
    constexpr float kLimit = 2147483648.0f;  // 2^31
    if (value >= kLimit) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(std::lroundf(value));
}

}  // namespace

// The later members read config, not the moved-from parameter, which relies on config being
// declared before them.
DriveSimulator::DriveSimulator(DriveConfig configuration)
    : config(std::move(configuration)),
      wallGeometry(config.world),
      rng(config.seed),
      sensorRng(config.seed ^ kSensorStreamSalt),
      imuModel(config.seed) {
    state.contacts.reserve(kMaxContacts);
    nearWalls.reserve(64);
    resetObjects();
    if (!config.startPoses.empty()) {
        placeAt(config.startPoses.front().pose);
    } else {
        updateContacts(false);
    }
}

void DriveSimulator::placeAt(const SimPose& where) {
    state.pose = {where.x, where.y, wrapAngle(where.heading)};
    updateContacts(false);
}

// The geometry is rebuilt from the stored world and the objects are reset before contacts are
// sought, since the search uses both.
void DriveSimulator::setWorld(SimWorld world) {
    config.world = std::move(world);
    wallGeometry = WallGeometry(config.world);
    contactMotion.reset();
    resetObjects();
    updateContacts(false);
}

void DriveSimulator::updateContacts(bool afterStep, bool startsLogged) {
    // Must be read before findContacts refills the list, or a start of contact could not be told
    // from a lasting one.
    const bool wasTouching = touching();
    findContacts(state.pose, config, wallGeometry, nearWalls, state.contacts);
    addObjectContacts();
    if (afterStep && !startsLogged && !wasTouching && touching()) {
        // The list is not empty here, so the result can be dereferenced. Only the deepest contact
        // is logged: depths 0.1 and 0.4 give one entry, for the 0.4.
        const WallContact& first = *std::max_element(
            state.contacts.begin(), state.contacts.end(),
            [](const WallContact& a, const WallContact& b) { return a.depth < b.depth; });
        state.contactLog.record({state.time, first.x, first.y, first.wall, first.object});
    }
}

bool DriveSimulator::placeAt(std::string_view startPoseName) {
    const SimPose* where = findPose(config.startPoses, startPoseName);
    if (where == nullptr) {
        return false;
    }
    placeAt(*where);
    return true;
}

void DriveSimulator::setMotorPercent(std::uint8_t port, std::int32_t percent) {
    if (port >= kMotorPorts) {
        return;
    }
    state.moves[port].active = false;
    state.coasting[port] = false;
    const auto clamped = static_cast<float>(std::clamp(percent, -100, 100));
    // -150 percent clamps to -100 and gives -maxWheelRate; 50 gives half of maxWheelRate.
    state.targetRate[port] = clamped / 100.0f * config.maxWheelRate;
}

void DriveSimulator::setMotorVelocity(std::uint8_t port, std::int32_t velocity) {
    if (port >= kMotorPorts) {
        return;
    }
    state.moves[port].active = false;
    state.coasting[port] = false;
    // BEMF units times ticks/s per unit times rad per tick gives rad/s; motorBemf divides by the
    // same product.
    state.targetRate[port] =
        motorLimited(static_cast<float>(velocity) * config.radPerTick * config.ticksPerSecondPerBemf, config);
}

void DriveSimulator::coastMotor(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return;
    }
    state.moves[port].active = false;
    // This flag tells coasting from a commanded stop: 0 percent also sets a zero target, but
    // clears the flag.
    state.coasting[port] = true;
    state.targetRate[port] = 0.0f;
}

void DriveSimulator::moveMotorTo(std::uint8_t port, std::int32_t velocity, std::int32_t goal) {
    if (port >= kMotorPorts || !wheelOfPort(port)) {
        return;
    }
    // The sign is dropped, so -200 and 200 set the same speed limit.
    const float speed = std::fabs(static_cast<float>(velocity)) * config.radPerTick * config.ticksPerSecondPerBemf;
    state.moves[port] = {true, goal, motorLimited(speed, config)};
    state.coasting[port] = false;
    state.targetRate[port] = 0.0f;
}

bool DriveSimulator::motorMoveDone(std::uint8_t port) { return port >= kMotorPorts || !state.moves[port].active; }

// Zeroes every wheel on the port, although motorPosition reads just the first, so wheels sharing a
// port restart together.
void DriveSimulator::resetMotorPosition(std::uint8_t port) {
    const DrivenWheels wheels = drivenWheels(config);
    for (std::size_t i = 0; i < wheels.count; ++i) {
        if (wheels.ports[i] == port) {
            state.wheelAngle[i] = 0.0f;
        }
    }
}

std::optional<float> DriveSimulator::motorRadPerTick(std::uint8_t port) {
    if (!wheelOfPort(port)) {
        return std::nullopt;
    }
    return config.radPerTick;
}

std::optional<std::size_t> DriveSimulator::wheelOfPort(std::uint8_t port) const {
    const DrivenWheels wheels = drivenWheels(config);
    for (std::size_t i = 0; i < wheels.count; ++i) {
        if (wheels.ports[i] == port) {
            return i;
        }
    }
    return std::nullopt;
}

std::int32_t DriveSimulator::motorPosition(std::uint8_t port) {
    const auto wheel = wheelOfPort(port);
    if (!wheel) {
        return 0;
    }
    // The floor on the divisor avoids dividing by zero: with a zero scale, 3 rad gives about 3e9,
    // which roundToInt32 saturates.
    return roundToInt32(state.wheelAngle[*wheel] / std::max(config.radPerTick, 1e-9f));
}

std::int32_t DriveSimulator::motorBemf(std::uint8_t port) {
    const auto wheel = wheelOfPort(port);
    if (!wheel) {
        return 0;
    }
    float value = state.wheelRate[*wheel] / std::max(config.ticksPerSecondPerBemf * config.radPerTick, 1e-9f);
    if (config.bemfNoiseScale > 0.0f) {
        // Mean and spread are applied here rather than baked into the distribution, so
        // edits to `config` take effect at once and a zero spread is allowed.
        const float sample = bemfNoise(rng) * config.bemfNoiseStddev + config.bemfNoiseMean;
        value += sample * config.bemfNoiseScale;
    }
    return roundToInt32(value);
}

std::optional<std::uint16_t> DriveSimulator::analogValue(std::uint8_t port) {
    std::optional<float> signal = sensorSignal(config, wallGeometry, state.pose, port);
    if (!signal) {
        return std::nullopt;
    }
    const SensorMount& mount = config.sensors.at(port);
    // The nearer hit wins: a wall at 40 cm and an object at 15 cm give the curve's value for 15.
    if (!objectWalls.empty() && mount.kind == SensorKind::DistanceSensor) {
        // Objects block the ray as walls do.
        const float reach = std::min(distanceReach(config, wallGeometry, state.pose, mount),
                                     distanceReach(config, objectWalls, state.pose, mount));
        signal = distanceCurve(reach, mount.range);
    }
    return toReading(*signal + sensorNoiseSample(mount));
}

float DriveSimulator::sensorNoiseSample(const SensorMount& mount) {
    // A noiseless sensor draws nothing, so it leaves the other sensors' noise as it was.
    if (!(mount.noise > 0.0f)) {
        // The negated test also sends a NaN spread here.
        return 0.0f;
    }
    return sensorNoise(sensorRng) * mount.noise;
}

std::optional<bool> DriveSimulator::digitalValue(std::uint8_t port) {
    const auto bumper = config.bumpers.find(port);
    if (bumper == config.bumpers.end()) {
        return std::nullopt;
    }
    // Objects are tested only when the walls gave no touch.
    return bumperTouches(config, bumper->second, state.pose, state.contacts, wallGeometry, nearWalls) ||
           (!objectWalls.empty() &&
            bumperTouches(config, bumper->second, state.pose, state.contacts, objectWalls, nearWalls));
}

}  // namespace tessik::sim

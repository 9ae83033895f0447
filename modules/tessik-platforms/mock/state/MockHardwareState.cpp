#include "state/MockHardwareState.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace tessik::mock {

namespace {

std::uint32_t steadyClockSeed() {
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return static_cast<std::uint32_t>(ticks);
}

}  // namespace

MockHardwareState& MockHardwareState::instance() {
    // Placement into static storage that is never destroyed: the at-exit motor stop
    // may run after every ordinary static object is gone.
    alignas(MockHardwareState) static unsigned char storage[sizeof(MockHardwareState)];
    static MockHardwareState* const state = new (storage) MockHardwareState();
    return *state;
}

double MockHardwareState::secondsSinceStart() {
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

MockHardwareState::MockHardwareState()
    : noiseEngine(steadyClockSeed()), timeSource(&MockHardwareState::secondsSinceStart) {
    analogValues.fill(512);
}

bool MockHardwareState::ensureReady() {
    std::lock_guard lock(stateMutex);
    return true;
}

void MockHardwareState::seedNoise(std::uint32_t seed) {
    std::lock_guard lock(stateMutex);
    noiseEngine.seed(seed);
    cachedNormal.reset();
}

// Marsaglia's polar method with 24-bit uniforms; the second value of each pass is
// cached for the next call.
float MockHardwareState::standardNormal() {
    if (cachedNormal) {
        const float value = *cachedNormal;
        cachedNormal.reset();
        return value;
    }
    const auto uniform = [this] { return static_cast<float>(noiseEngine() >> 8) * 0x1.0p-24f; };
    float u = 0.0f;
    float v = 0.0f;
    float s = 0.0f;
    do {
        u = 2.0f * uniform() - 1.0f;
        v = 2.0f * uniform() - 1.0f;
        s = u * u + v * v;
    } while (s >= 1.0f || u == 0.0f || v == 0.0f);

    float logS = 0.0f;
    if (s > 0.0001f) {
        logS = std::log(s);
    } else {
        // Rescale tiny pairs so that s does not underflow.
        const int e = std::ilogb(std::max(std::fabs(u), std::fabs(v)));
        u = std::ldexp(u, -e);
        v = std::ldexp(v, -e);
        s = u * u + v * v;
        logS = std::log(s) + static_cast<float>(e) * 1.3862944f;
    }
    const float f = std::sqrt(-2.0f * logS / s);
    cachedNormal = f * v;
    return f * u;
}

float MockHardwareState::noiseSample() { return standardNormal() * noiseStddev + noiseMean; }

float MockHardwareState::addNoise(float value) { return value + noiseSample(); }

namespace {

constexpr std::size_t kNoAxis = 3;  // a channel that the simulated motion leaves as it is

}  // namespace

// Every IMU read advances an attached simulator, so a program polling the IMU on the
// real-time clock sees the robot move.
float MockHardwareState::imuChannel(float value, std::size_t simulatedAxis) {
    const auto motion = fromSimulator([&](ISimulator& sim) {
        return simulatedAxis < kNoAxis ? sim.imu().linearAcceleration[simulatedAxis] : 0.0f;
    });
    return addNoise(value + motion.value_or(0.0f));
}

float MockHardwareState::accelX() { return imuChannel(accel[0], 0); }
float MockHardwareState::accelY() { return imuChannel(accel[1], 1); }
float MockHardwareState::accelZ() { return imuChannel(accel[2], 2); }
float MockHardwareState::gyroX() { return imuChannel(gyro[0], kNoAxis); }
float MockHardwareState::gyroY() { return imuChannel(gyro[1], kNoAxis); }
float MockHardwareState::magX() { return imuChannel(mag[0], kNoAxis); }
float MockHardwareState::magY() { return imuChannel(mag[1], kNoAxis); }
float MockHardwareState::magZ() { return imuChannel(mag[2], kNoAxis); }

float MockHardwareState::gyroZ() {
    const auto rate = fromSimulator([](ISimulator& sim) { return sim.yawRate(); });
    return addNoise(rate.value_or(gyro[2]));
}

float MockHardwareState::imuHeading() {
    return fromSimulator([](ISimulator& sim) { return sim.imu().heading; }).value_or(0.0f);
}

std::array<float, 3> MockHardwareState::imuTriple(std::array<float, 3> SimulatedImu::*field) {
    auto value = fromSimulator([field](ISimulator& sim) { return sim.imu().*field; });
    if (!value) {
        return {};
    }
    for (float& axis : *value) {
        axis = addNoise(axis);
    }
    return *value;
}

std::array<float, 3> MockHardwareState::linearAcceleration() { return imuTriple(&SimulatedImu::linearAcceleration); }

std::array<float, 3> MockHardwareState::integratedVelocity() { return imuTriple(&SimulatedImu::integratedVelocity); }

void MockHardwareState::resetIntegratedVelocity() {
    std::lock_guard lock(simMutex);
    if (simulator) {
        simulator->resetIntegratedVelocity();
    }
}

std::uint16_t MockHardwareState::analogValue(std::uint8_t port) {
    if (port >= kAnalogPorts) {
        return 0;
    }
    {
        std::lock_guard lock(simMutex);
        advanceSimulationLocked();
        if (simulator) {
            if (const auto value = simulator->analogValue(port)) {
                return *value;
            }
        }
    }
    float value = 0.0f;
    {
        std::lock_guard lock(stateMutex);
        value = static_cast<float>(analogValues[port]) + 10.0f * noiseSample();
    }
    return static_cast<std::uint16_t>(std::clamp(value, 0.0f, 1023.0f));
}

bool MockHardwareState::digitalValue(std::uint8_t port) {
    if (port >= kDigitalPorts) {
        return false;
    }
    if (const auto scripted = fromSimulator([port](ISimulator& sim) { return sim.digitalValue(port); });
        scripted && *scripted) {
        return **scripted;
    }
    std::lock_guard lock(stateMutex);
    return ((digitalWord >> port) & 1u) != 0;
}

void MockHardwareState::setMotorCommand(std::uint8_t port, MotorDirection direction, std::uint32_t duty) {
    if (port >= kMotorPorts) {
        return;
    }
    {
        std::lock_guard lock(stateMutex);
        motors[port].direction = direction;
        motors[port].magnitude = duty;
    }
    const auto percent = static_cast<std::int32_t>(duty / 4);
    const std::int32_t signedPercent = direction == MotorDirection::Forward    ? percent
                                       : direction == MotorDirection::Backward ? -percent
                                                                               : 0;
    std::lock_guard lock(simMutex);
    if (simulator) {
        simulator->setMotorPercent(port, signedPercent);
    }
}

void MockHardwareState::setMotorVelocity(std::uint8_t port, std::int32_t velocity) {
    if (port >= kMotorPorts) {
        return;
    }
    {
        std::lock_guard lock(stateMutex);
        motors[port].direction = velocity > 0   ? MotorDirection::Forward
                                 : velocity < 0 ? MotorDirection::Backward
                                                : MotorDirection::Stopped;
        // Unsigned negation keeps INT32_MIN well defined.
        const auto bits = static_cast<std::uint32_t>(velocity);
        motors[port].magnitude = velocity < 0 ? 0u - bits : bits;
    }
    std::lock_guard lock(simMutex);
    if (simulator) {
        simulator->setMotorVelocity(port, velocity);
    }
}

void MockHardwareState::coastMotor(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return;
    }
    {
        std::lock_guard lock(stateMutex);
        motors[port].direction = MotorDirection::Stopped;
        motors[port].magnitude = 0;
    }
    std::lock_guard lock(simMutex);
    if (simulator) {
        simulator->coastMotor(port);
    }
}

std::int32_t MockHardwareState::motorPosition(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return 0;
    }
    if (const auto ticks = fromSimulator([port](ISimulator& sim) { return sim.motorPosition(port); })) {
        return *ticks;
    }
    std::lock_guard lock(stateMutex);
    return static_cast<std::int32_t>(std::lround(motors[port].position));
}

float MockHardwareState::motorBemf(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return 0.0f;
    }
    if (const auto bemf = fromSimulator([port](ISimulator& sim) { return sim.motorBemf(port); })) {
        return static_cast<float>(*bemf);
    }
    std::lock_guard lock(stateMutex);
    return motors[port].bemf;
}

void MockHardwareState::setServo(std::uint8_t port, std::uint8_t mode, std::int16_t position) {
    if (port >= kServoPorts) {
        return;
    }
    std::lock_guard lock(stateMutex);
    servos[port] = ServoRecord{mode, position};
}

void MockHardwareState::moveMotorToPosition(std::uint8_t port, std::int32_t velocity, std::int32_t goal) {
    if (port >= kMotorPorts) {
        return;
    }
    std::lock_guard lock(simMutex);
    if (simulator) {
        simulator->moveMotorTo(port, velocity, goal);
    }
}

void MockHardwareState::moveMotorRelative(std::uint8_t port, std::int32_t velocity, std::int32_t delta) {
    if (port >= kMotorPorts) {
        return;
    }
    std::lock_guard lock(simMutex);
    if (simulator) {
        // A goal past the counter's range stops at its end rather than wrapping round.
        const std::int64_t goal = std::clamp<std::int64_t>(
            std::int64_t{simulator->motorPosition(port)} + delta, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max());
        simulator->moveMotorTo(port, velocity, static_cast<std::int32_t>(goal));
    }
}

// Read by programs that wait for a move, so it advances the simulator like a sensor read.
bool MockHardwareState::motorMoveDone(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return true;
    }
    return fromSimulator([port](ISimulator& sim) { return sim.motorMoveDone(port); }).value_or(true);
}

void MockHardwareState::resetMotorPosition(std::uint8_t port) {
    if (port >= kMotorPorts) {
        return;
    }
    std::lock_guard lock(simMutex);
    if (simulator) {
        simulator->resetMotorPosition(port);
    }
}

void MockHardwareState::setMotorTickSize(std::uint8_t port, std::optional<double> radPerTick) {
    if (port >= kMotorPorts) {
        return;
    }
    std::lock_guard lock(stateMutex);
    motorTickSizes[port] = radPerTick;
}

std::optional<double> MockHardwareState::motorTickSize(std::uint8_t port) {
    std::lock_guard lock(stateMutex);
    return port < kMotorPorts ? motorTickSizes[port] : std::nullopt;
}

std::optional<float> MockHardwareState::simulatedRadPerTick(std::uint8_t port) {
    std::lock_guard lock(simMutex);
    return simulator ? simulator->motorRadPerTick(port) : std::nullopt;
}

bool MockHardwareState::hasSimulator() {
    std::lock_guard lock(simMutex);
    return simulator != nullptr;
}

void MockHardwareState::advanceSimulation() {
    std::lock_guard lock(simMutex);
    advanceSimulationLocked();
}

void MockHardwareState::advanceSimulationLocked() {
    if (!autoStepEnabled || !simulator || !timeSource) {
        return;
    }
    const double now = timeSource();
    const double dt = now - lastStepTime;
    lastStepTime = now;
    if (dt <= 0.0) {
        return;
    }
    // Time beyond the cap is dropped, not carried over.
    simulator->step(static_cast<float>(std::min(dt, static_cast<double>(maxSimStep))));
}

void MockHardwareState::resetOdometryOrigin() {
    std::lock_guard lock(simMutex);
    if (simulator) {
        odometryOrigin = simulator->pose();
    }
}

sim::SimPose MockHardwareState::odometryPose() {
    std::lock_guard lock(simMutex);
    if (!simulator) {
        return {};
    }
    const sim::SimPose p = simulator->pose();
    const float dx = p.x - odometryOrigin.x;
    const float dy = p.y - odometryOrigin.y;
    const float c = std::cos(odometryOrigin.heading);
    const float s = std::sin(odometryOrigin.heading);
    return {c * dx + s * dy, c * dy - s * dx, sim::wrapAngle(p.heading - odometryOrigin.heading)};
}

float MockHardwareState::simulatorYawRate() {
    std::lock_guard lock(simMutex);
    return simulator ? simulator->yawRate() : 0.0f;
}

void MockHardwareState::attachSimulator(std::unique_ptr<ISimulator> replacement) {
    std::unique_ptr<ISimulator> previous;
    {
        std::lock_guard lock(simMutex);
        previous = std::exchange(simulator, std::move(replacement));
    }
    // The old simulator is destroyed outside the lock.
}

std::unique_ptr<ISimulator> MockHardwareState::detachSimulator() {
    std::lock_guard lock(simMutex);
    return std::exchange(simulator, nullptr);
}

void MockHardwareState::setAutoStepEnabled(bool enabled) {
    std::lock_guard lock(simMutex);
    autoStepEnabled = enabled;
}

void MockHardwareState::setTimeSource(std::function<double()> source) {
    std::lock_guard lock(simMutex);
    timeSource = std::move(source);
    lastStepTime = timeSource ? timeSource() : 0.0;
}

void MockHardwareState::setMaxSimStep(float seconds) {
    std::lock_guard lock(simMutex);
    maxSimStep = seconds;
}

void MockHardwareState::withSimulator(const std::function<void(ISimulator*)>& fn) {
    std::lock_guard lock(simMutex);
    fn(simulator.get());
}

void MockHardwareState::resetToStartValues() {
    {
        std::lock_guard lock(stateMutex);
        motors = {};
        servos = {};
    }
    std::unique_ptr<ISimulator> previous;
    std::function<double()> previousSource;
    {
        std::lock_guard lock(simMutex);
        previous = std::exchange(simulator, nullptr);
        odometryOrigin = {};
        autoStepEnabled = false;
        previousSource = std::exchange(timeSource, &MockHardwareState::secondsSinceStart);
        lastStepTime = 0.0;
        maxSimStep = 0.05f;
    }
    // The old simulator and time source are destroyed outside the lock.
}

MotorRecord MockHardwareState::motorRecord(std::uint8_t port) {
    std::lock_guard lock(stateMutex);
    return port < kMotorPorts ? motors[port] : MotorRecord{};
}

ServoRecord MockHardwareState::servoRecord(std::uint8_t port) {
    std::lock_guard lock(stateMutex);
    return port < kServoPorts ? servos[port] : ServoRecord{};
}

}  // namespace tessik::mock

#pragma once
// The one simulated hardware state behind every mock device: last actuator commands,
// fixed sensor values with Gaussian noise, and an optional attached simulator.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "sim/physics/SimPose.hpp"
#include "state/ISimulator.hpp"

namespace tessik::mock {

enum class MotorDirection : std::uint8_t { Stopped = 0, Backward = 1, Forward = 2 };

struct MotorRecord {
    MotorDirection direction = MotorDirection::Stopped;
    std::uint32_t magnitude = 0;  // duty 0-400, or |velocity| of the last velocity command
    float position = 0.0f;        // encoder ticks
    float bemf = 0.0f;            // BEMF units
};

struct ServoRecord {
    std::uint8_t mode = 1;
    std::int16_t position = 1500;
};

class MockHardwareState {
public:
    static constexpr std::size_t kMotorPorts = 4;
    static constexpr std::size_t kServoPorts = 4;
    static constexpr std::size_t kAnalogPorts = 6;
    static constexpr std::size_t kDigitalPorts = 16;

    // Created on first use and never destroyed, so it stays usable through every
    // at-exit motor stop.
    static MockHardwareState& instance();
    static double secondsSinceStart();

    MockHardwareState(const MockHardwareState&) = delete;
    MockHardwareState& operator=(const MockHardwareState&) = delete;

    bool ensureReady();

    float noiseSample();
    float addNoise(float value);

    float accelX();
    float accelY();
    float accelZ();
    float gyroX();
    float gyroY();
    float gyroZ();
    float magX();
    float magY();
    float magZ();

    std::uint16_t analogValue(std::uint8_t port);
    bool digitalValue(std::uint8_t port);

    void setMotorCommand(std::uint8_t port, MotorDirection direction, std::uint32_t duty);
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity);
    // The motor's power off, no brake: recorded as a stop; an attached simulator lets the
    // wheel coast under its friction, where a stop command brakes it.
    void coastMotor(std::uint8_t port);
    std::int32_t motorPosition(std::uint8_t port);
    float motorBemf(std::uint8_t port);
    void setServo(std::uint8_t port, std::uint8_t mode, std::int16_t position);

    // The coprocessor's position control. Without a simulator the moves have no effect
    // and every move reads as done; ports above 3 likewise.
    void moveMotorToPosition(std::uint8_t port, std::int32_t velocity, std::int32_t goal);  // BEMF units, ticks
    void moveMotorRelative(std::uint8_t port, std::int32_t velocity, std::int32_t delta);   // from the current position
    bool motorMoveDone(std::uint8_t port);
    void resetMotorPosition(std::uint8_t port);
    // rad per encoder tick of the simulated wheel on `port`; none without a simulator
    // or when the port drives no wheel.
    std::optional<float> simulatedRadPerTick(std::uint8_t port);
    // The tick size (rad) that the live Motor on a port is calibrated with, as the device
    // reports it (none once it is gone), so that attaching a simulator can compare it
    // with its wheels'. Ports above 3: ignored, none.
    void setMotorTickSize(std::uint8_t port, std::optional<double> radPerTick);
    std::optional<double> motorTickSize(std::uint8_t port);

    // The IMU firmware's outputs. Without a simulator: heading 0, zero triples, and the
    // reset does nothing; with one, the triples carry the noise of every channel.
    float imuHeading();                            // rad
    std::array<float, 3> linearAcceleration();     // m/s^2
    std::array<float, 3> integratedVelocity();     // m/s
    void resetIntegratedVelocity();

    bool hasSimulator();
    void advanceSimulation();
    void resetOdometryOrigin();
    sim::SimPose odometryPose();
    float simulatorYawRate();

    // Simulator slot and stepping; each takes the simulator mutex.
    void attachSimulator(std::unique_ptr<ISimulator> simulator);
    std::unique_ptr<ISimulator> detachSimulator();
    void setAutoStepEnabled(bool enabled);
    void setTimeSource(std::function<double()> source);  // empty: stepping off
    void setMaxSimStep(float seconds);
    // Runs `fn` on the attached simulator (null when none) under the simulator mutex.
    void withSimulator(const std::function<void(ISimulator*)>& fn);

    // Read-only views of the actuator records, for tests of what a program commanded.
    MotorRecord motorRecord(std::uint8_t port);
    ServoRecord servoRecord(std::uint8_t port);

    // Restarts the noise source from `seed`, so a run can be reproduced.
    void seedNoise(std::uint32_t seed);

    // For test suites only (nothing in the library calls it): motor and servo records,
    // odometry origin and the simulator slot back to their start values, the simulator
    // detached and destroyed, stepping off on the real-time clock. Port claims and the
    // tick sizes of live motors belong to the device layer and are untouched; the noise
    // source runs on.
    void resetToStartValues();

private:
    MockHardwareState();

    void advanceSimulationLocked();  // simMutex held by the caller

    // Under simMutex: steps an attached simulator by the time passed, then returns
    // read(simulator), or none when no simulator is attached.
    template <class Read>
    auto fromSimulator(Read&& read) -> std::optional<decltype(read(std::declval<ISimulator&>()))> {
        std::lock_guard lock(simMutex);
        advanceSimulationLocked();
        if (!simulator) {
            return std::nullopt;
        }
        return read(*simulator);
    }
    // A channel read with noise: the channel's value, plus the simulated body's linear
    // acceleration along `simulatedAxis` (0-2; any other: none) when a simulator is attached.
    float imuChannel(float value, std::size_t simulatedAxis);
    // A triple of the simulated IMU firmware with noise on each axis; zeros without a simulator.
    std::array<float, 3> imuTriple(std::array<float, 3> SimulatedImu::*field);
    float standardNormal();

    std::mutex stateMutex;
    std::array<MotorRecord, kMotorPorts> motors{};
    std::array<ServoRecord, kServoPorts> servos{};
    std::array<std::uint16_t, kAnalogPorts> analogValues{};
    std::uint16_t digitalWord = 0;
    std::array<std::optional<double>, kMotorPorts> motorTickSizes{};

    std::mt19937 noiseEngine;
    float noiseMean = 0.0f;
    float noiseStddev = 0.01f;
    std::optional<float> cachedNormal;

    std::array<float, 3> gyro{0.0f, 0.0f, 0.0f};
    std::array<float, 3> accel{0.0f, 0.0f, 9.81f};
    std::array<float, 3> mag{0.0f, 0.0f, 1.0f};

    std::mutex simMutex;
    std::unique_ptr<ISimulator> simulator;
    sim::SimPose odometryOrigin{};
    bool autoStepEnabled = false;
    std::function<double()> timeSource;
    double lastStepTime = 0.0;
    float maxSimStep = 0.05f;
};

}  // namespace tessik::mock

#pragma once
// What the mock hardware state asks of an attached simulator. Every call is made with
// the state's simulator mutex held, so implementations need no locking of their own.
//
// The first eight operations must be overridden. The rest may be: their defaults answer
// as a simulator without that feature would (no position control, no scripted inputs,
// no IMU motion), so a test fake overrides only what its test looks at.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/physics/SimPose.hpp"

namespace tessik::mock {

// What the IMU's firmware reports of the simulated body's motion.
struct SimulatedImu {
    float heading = 0.0f;                           // rad, integrated z turn, not wrapped
    std::array<float, 3> linearAcceleration{};      // m/s^2, body frame (x forward, y left), gravity removed
    std::array<float, 3> integratedVelocity{};      // m/s, linearAcceleration summed over time since the last reset
};

class ISimulator {
public:
    virtual ~ISimulator() = default;

    virtual void step(float dt) = 0;                                       // seconds
    virtual void setMotorPercent(std::uint8_t port, std::int32_t percent) = 0;
    virtual void setMotorVelocity(std::uint8_t port, std::int32_t velocity) = 0;  // BEMF units
    virtual std::int32_t motorPosition(std::uint8_t port) = 0;              // encoder ticks
    virtual std::int32_t motorBemf(std::uint8_t port) = 0;
    virtual std::optional<std::uint16_t> analogValue(std::uint8_t port) = 0;
    virtual sim::SimPose pose() const = 0;
    virtual float yawRate() const = 0;

    // The motor lets go of its wheel (no drive, no brake); by default the same as a 0 % command.
    virtual void coastMotor(std::uint8_t port) { setMotorPercent(port, 0); }

    // Position control of the coprocessor: move the port's wheel to `goal` encoder ticks
    // at |velocity| BEMF units; a later percent or velocity command cancels the move.
    virtual void moveMotorTo(std::uint8_t /*port*/, std::int32_t /*velocity*/, std::int32_t /*goal*/) {}
    virtual bool motorMoveDone(std::uint8_t /*port*/) { return true; }
    virtual void resetMotorPosition(std::uint8_t /*port*/) {}
    // rad per encoder tick of the wheel that the port drives; none when it drives none.
    virtual std::optional<float> motorRadPerTick(std::uint8_t /*port*/) { return std::nullopt; }
    // A digital input's value; none leaves the state's own value in force.
    virtual std::optional<bool> digitalValue(std::uint8_t /*port*/) { return std::nullopt; }
    virtual SimulatedImu imu() const { return {}; }
    virtual void resetIntegratedVelocity() {}
};

}  // namespace tessik::mock

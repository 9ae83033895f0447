#pragma once
// A 2-D model of the robot's drive train: motor commands set wheel targets, step(dt)
// moves the wheels and the robot through the world, and the readbacks and sensors
// answer from the simulated state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/ImuModel.hpp"
#include "sim/physics/PositionControl.hpp"
#include "sim/physics/SimPose.hpp"
#include "state/ISimulator.hpp"

namespace tessik::sim {

// What the simulation has made of the robot so far.
struct DriveState {
    SimPose pose;                       // the pose point in the world
    std::array<float, 4> targetRate{};  // rad/s, by motor port (not by wheel)
    std::array<float, 4> wheelRate{};   // rad/s, by wheel
    std::array<float, 4> wheelAngle{};  // rad, accumulated, by wheel
    float yawRate = 0.0f;               // rad/s, from the last step
    std::vector<SimPose> trail;         // the pose after every step, oldest first
    PositionMoves moves{};              // position moves, by motor port
};

// Not thread-safe: the mock hardware state makes every call under its simulator mutex.
class DriveSimulator : public mock::ISimulator {
public:
    explicit DriveSimulator(DriveConfig config = {});

    void step(float dt) override;  // s; dt <= 0 does nothing
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override;
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity) override;  // BEMF units
    std::int32_t motorPosition(std::uint8_t port) override;                    // encoder ticks
    std::int32_t motorBemf(std::uint8_t port) override;                        // BEMF units
    std::optional<std::uint16_t> analogValue(std::uint8_t port) override;      // 0-1023
    SimPose pose() const override { return state.pose; }
    float yawRate() const override { return state.yawRate; }

    // A move sets the port's wheels under position control (ports driving no wheel
    // ignore it); a percent or velocity command on the port ends it.
    void moveMotorTo(std::uint8_t port, std::int32_t velocity, std::int32_t goal) override;  // BEMF units, ticks
    bool motorMoveDone(std::uint8_t port) override;
    // The port's wheels count their angle from here on.
    void resetMotorPosition(std::uint8_t port) override;
    std::optional<float> motorRadPerTick(std::uint8_t port) override;
    mock::SimulatedImu imu() const override { return imuModel.reading(); }
    void resetIntegratedVelocity() override { imuModel.resetIntegratedVelocity(); }

    // Puts the robot down at `where` (heading wrapped); wheels, targets and trail are kept.
    void placeAt(const SimPose& where);
    // The same at the start pose of that name; false, and no move, when there is none.
    bool placeAt(std::string_view startPoseName);

    // Plain data, free to read and edit between calls; only `config.seed` is read once,
    // when the simulator is made.
    DriveConfig config;
    DriveState state;

private:
    // The wheel driven by `port`, if any: the lowest-numbered one wins.
    std::optional<std::size_t> wheelOfPort(std::uint8_t port) const;

    std::mt19937 rng;
    std::normal_distribution<float> bemfNoise;  // standard normal; config holds mean and spread
    ImuModel imuModel;
};

}  // namespace tessik::sim

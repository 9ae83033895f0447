#pragma once
// What the IMU's firmware makes of the simulated body's motion: the heading it
// integrates from the z gyro, the gravity-free acceleration and its running sum.

#include <array>
#include <cstdint>
#include <random>

#include "sim/physics/SimPose.hpp"
#include "state/ISimulator.hpp"

namespace tessik::sim {

class ImuModel {
public:
    // The firmware samples its gyro every kSamplePeriod s, each sample with the mock's
    // noise of kGyroNoise rad/s; integrated, that is a random walk of
    // kGyroNoise * sqrt(dt * kSamplePeriod) rad per dt, about 0.14 degrees a minute.
    static constexpr float kSamplePeriod = 0.001f;
    static constexpr float kGyroNoise = 0.01f;

    explicit ImuModel(std::uint32_t seed);

    // One simulation step of `dt` s (> 0) that took the body from `before` to `after`:
    // the turn and the motion actually made, walls included, not the commanded ones. Like
    // the firmware, it takes a new acceleration sample only once at least kSamplePeriod
    // has passed since the last, over the steps in between: the very short steps of a
    // program polling on the real-time clock would otherwise divide rounding by nothing.
    void update(const SimPose& before, const SimPose& after, float dt);
    const mock::SimulatedImu& reading() const { return imu; }
    void resetIntegratedVelocity() { imu.integratedVelocity = {}; }

private:
    mock::SimulatedImu imu;
    double heading = 0.0;  // rad, the integrated turn that imu.heading reports
    std::array<float, 2> worldVelocity{};  // m/s over the last sample
    // Since the last sample: the time and the world displacement (cm), summed step by
    // step, so that a hand moving the robot between steps is not felt.
    float pendingTime = 0.0f;
    std::array<float, 2> pendingMove{};
    std::mt19937 rng;
    std::normal_distribution<float> drift;
};

}  // namespace tessik::sim

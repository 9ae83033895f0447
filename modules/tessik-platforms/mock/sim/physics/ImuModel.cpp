#include "sim/physics/ImuModel.hpp"

#include <cmath>

namespace tessik::sim {

namespace {

// The IMU's drift draws apart from the simulator's BEMF noise, so neither changes the other.
constexpr std::uint32_t kStreamSalt = 0x9e3779b9u;

}  // namespace

ImuModel::ImuModel(std::uint32_t seed) : rng(seed ^ kStreamSalt) {}

void ImuModel::update(const SimPose& before, const SimPose& after, float dt) {
    const float turn = wrapAngle(after.heading - before.heading);
    // Summed in double: a float sum of long turning runs gains its rounding at every step.
    heading += static_cast<double>(turn) + static_cast<double>(drift(rng) * kGyroNoise * std::sqrt(dt * kSamplePeriod));
    imu.heading = static_cast<float>(heading);

    pendingTime += dt;
    pendingMove[0] += after.x - before.x;
    pendingMove[1] += after.y - before.y;
    if (pendingTime < kSamplePeriod) {
        return;
    }
    const float span = pendingTime;
    constexpr float kMetresPerCm = 0.01f;
    const std::array<float, 2> velocity{pendingMove[0] * kMetresPerCm / span, pendingMove[1] * kMetresPerCm / span};
    pendingTime = 0.0f;
    pendingMove = {};
    const float ax = (velocity[0] - worldVelocity[0]) / span;
    const float ay = (velocity[1] - worldVelocity[1]) / span;
    worldVelocity = velocity;
    // Into the body frame at the new heading: x forward, y to the left.
    const float c = std::cos(after.heading);
    const float s = std::sin(after.heading);
    imu.linearAcceleration = {c * ax + s * ay, c * ay - s * ax, 0.0f};
    // The firmware sums body-frame samples without an orientation estimate: on a
    // straight run that is the forward speed, while turning it drifts.
    imu.integratedVelocity[0] += imu.linearAcceleration[0] * span;
    imu.integratedVelocity[1] += imu.linearAcceleration[1] * span;
}

}  // namespace tessik::sim

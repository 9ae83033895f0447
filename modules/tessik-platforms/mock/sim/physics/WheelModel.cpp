#include "sim/physics/WheelModel.hpp"

#include <algorithm>
#include <cmath>

namespace tessik::sim {

namespace {

constexpr float kRest = 1e-4f;  // rates at or below this count as zero

float signOf(float value) { return value > 0.0f ? 1.0f : -1.0f; }

}  // namespace

float lagGain(float dt, const DriveConfig& robot) {
    const float lag = std::exp(-dt / std::max(robot.motorTimeConstant, kRest));
    return (1.0f - lag) / std::max(dt, 1e-6f);
}

float nextWheelRate(float rate, float command, float dt, float gain, const DriveConfig& robot) {
    const float drive = gain * (command - rate);
    const float direction = std::fabs(rate) > kRest      ? signOf(rate)
                            : std::fabs(command) > kRest ? signOf(command)
                                                         : 0.0f;
    const float friction = direction * robot.coulombFriction;
    // Static friction holds a wheel at rest until the drive overcomes it.
    if (std::fabs(rate) <= kRest && std::fabs(friction) + 1e-6f >= std::fabs(drive)) {
        return 0.0f;
    }
    float next = rate + dt * (drive - robot.viscousFriction * rate - friction);
    // Without a command, friction stops the wheel; it never drives it backwards.
    if (std::fabs(command) <= kRest && next * rate < 0.0f) {
        next = 0.0f;
    }
    return next;
}

float motorLimited(float rate, const DriveConfig& robot) {
    const float most = std::fabs(robot.maxWheelRate);
    return std::clamp(rate, -most, most);
}

float topWheelRate(const DriveConfig& robot, float dt) {
    const float gain = lagGain(dt, robot);
    const float command = std::fabs(robot.maxWheelRate);
    // Static friction holds the wheel unless the drive from rest overcomes it.
    if (std::fabs(robot.coulombFriction) + 1e-6f >= gain * command) {
        return 0.0f;
    }
    // A steady rate v leaves the step unchanged: gain * (command - v) = viscous * v + coulomb.
    return std::max((gain * command - robot.coulombFriction) / (gain + robot.viscousFriction), 0.0f);
}

}  // namespace tessik::sim

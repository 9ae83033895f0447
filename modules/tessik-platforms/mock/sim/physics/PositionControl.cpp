#include "sim/physics/PositionControl.hpp"

#include <algorithm>
#include <cmath>

#include "sim/physics/DriveSimulator.hpp"

namespace tessik::sim {

namespace {

constexpr float kRest = 1e-4f;  // floor of the motor's time constant, s

// How far the wheel still has to turn, in rad; the goal in double so that large tick
// counts keep their precision.
float remaining(const PositionMove& move, const DriveConfig& robot, float angle) {
    return static_cast<float>(static_cast<double>(move.goal) * robot.radPerTick - angle);
}

}  // namespace

float positionControlledRate(const PositionMove& move, const DriveConfig& robot, float angle, float rate, float dt) {
    const float error = remaining(move, robot, angle);
    // Floored like the step's own divisions, so that an odd description (the simulator
    // itself checks none) gives a large rate, never NaN.
    const float braking = std::max(std::fabs(robot.maxWheelRate), kRest) / std::max(robot.motorTimeConstant, kRest);
    const float magnitude =
        std::min({move.speed, std::sqrt(2.0f * braking * std::fabs(error)), std::fabs(error) / std::max(dt, 1e-6f)});
    const float wanted = std::copysign(magnitude, error);
    return std::clamp(wanted, rate - braking * dt, rate + braking * dt);
}

void settlePositionMoves(DriveState& state, const DriveConfig& robot, float dt) {
    const DrivenWheels wheels = drivenWheels(robot);
    const float tolerance = 0.5f * robot.radPerTick;
    for (std::size_t port = 0; port < state.moves.size(); ++port) {
        PositionMove& move = state.moves[port];
        if (!move.active) {
            continue;
        }
        bool settled = true;
        for (std::size_t i = 0; i < wheels.count; ++i) {
            if (wheels.ports[i] == port) {
                settled = settled && std::fabs(remaining(move, robot, state.wheelAngle[i])) <= tolerance &&
                          std::fabs(state.wheelRate[i]) * dt <= tolerance;
            }
        }
        if (!settled) {
            continue;
        }
        move.active = false;
        state.targetRate[port] = 0.0f;
        for (std::size_t i = 0; i < wheels.count; ++i) {
            if (wheels.ports[i] == port) {
                state.wheelRate[i] = 0.0f;
            }
        }
    }
}

}  // namespace tessik::sim

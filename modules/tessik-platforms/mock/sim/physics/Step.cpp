// The simulation step: wheel dynamics, drive kinematics and the move through the world.

#include <algorithm>
#include <cmath>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/PositionControl.hpp"
#include "sim/physics/SegmentMotion.hpp"
#include "sim/physics/WheelModel.hpp"

namespace tessik::sim {

namespace {

constexpr float kRest = 1e-4f;  // floor of the drive geometry

struct BodyRates {
    float forward = 0.0f;  // m/s
    float lateral = 0.0f;  // m/s, to the left
    float yaw = 0.0f;      // rad/s, counter-clockwise
};

BodyRates bodyRates(const DriveConfig& robot, const std::array<float, 4>& w) {
    const float r = robot.wheelRadius;
    if (robot.layout == DriveLayout::FourWheel) {
        const float span = (std::max(robot.wheelBase, kRest) + std::max(robot.trackWidth, kRest)) * 0.5f * 4.0f;
        return {r * (w[0] + w[1] + w[2] + w[3]) * 0.25f, r * (w[0] - w[1] - w[2] + w[3]) * 0.25f,
                r * (w[1] - w[0] - w[2] + w[3]) / span};
    }
    return {r * 0.5f * (w[0] + w[1]), 0.0f, r / std::max(robot.trackWidth, kRest) * (w[1] - w[0])};
}

// A wheel whose motor is off has no drive: only its friction slows it.
float coastGain(const DriveState& state, std::uint8_t port, float gain) {
    return port < state.coasting.size() && state.coasting[port] ? 0.0f : gain;
}

}  // namespace

void DriveSimulator::step(float dt) {
    if (!(dt > 0.0f)) {
        return;
    }
    const float gain = lagGain(dt, config);
    const DrivenWheels wheels = drivenWheels(config);
    const SimPose before = state.pose;
    for (std::size_t i = 0; i < wheels.count; ++i) {
        // A wheel wired to a port the state never commands just has no command.
        const std::uint8_t port = wheels.ports[i];
        const float target = port < state.targetRate.size() ? state.targetRate[port] : 0.0f;
        const float command = wheels.reversed[i] ? -target : target;
        const PositionMove* move = port < state.moves.size() && state.moves[port].active ? &state.moves[port] : nullptr;
        state.wheelRate[i] = move ? positionControlledRate(*move, config, state.wheelAngle[i], state.wheelRate[i], dt)
                                  : nextWheelRate(state.wheelRate[i], command, dt, coastGain(state, port, gain), config);
        state.wheelAngle[i] += state.wheelRate[i] * dt;
    }
    settlePositionMoves(state, config, dt);

    const BodyRates body = bodyRates(config, state.wheelRate);
    state.yawRate = body.yaw;
    const SimPose target =
        composePose(state.pose, body.forward * 100.0f * dt, body.lateral * 100.0f * dt, body.yaw * dt);
    state.pose = wallGeometry.empty() ? target : simulateSegment(state.pose, target, config, wallGeometry, nearWalls);
    state.time += static_cast<double>(dt);
    state.distance +=
        std::hypot(static_cast<double>(state.pose.x) - before.x, static_cast<double>(state.pose.y) - before.y);
    state.trail.push(state.pose);
    updateContacts(true);
    imuModel.update(before, state.pose, dt);
}

}  // namespace tessik::sim

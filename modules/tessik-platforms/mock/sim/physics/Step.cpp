// The simulation step: wheel dynamics, drive kinematics and the move through the world:
// exactly as the wheels say where no wall is near, as a rigid body among walls where one is.

#include <algorithm>
#include <cmath>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/PositionControl.hpp"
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
    const SimPose target =
        composePose(state.pose, body.forward * 100.0f * dt, body.lateral * 100.0f * dt, body.yaw * dt);
    const bool still = target.x == state.pose.x && target.y == state.pose.y && target.heading == state.pose.heading;
    contactStarts.clear();
    const bool clear = wallGeometry.empty() || still || sweepClear(state.pose, target, config, wallGeometry, nearWalls);
    if (clear && !objectsInPlay(state.pose, target)) {
        state.pose = target;
        state.yawRate = body.yaw;
    } else {
        objectBodies.use(config.world.objects, state.objects, state.time);
        const MoveResult moved = contactMotion.move(state.pose, {body.forward * 100.0f, body.lateral * 100.0f, body.yaw},
                                                    dt, config, config.world, wallGeometry, touching(), contactStarts,
                                                    &objectBodies);
        state.pose = moved.pose;
        // The turn the body made, walls and all, is what a gyro feels.
        state.yawRate = moved.turn / dt;
        for (const ContactStart& start : contactStarts) {
            const bool object = isObjectTag(start.wall);
            state.contactLog.record({state.time + static_cast<double>(start.after), start.x, start.y,
                                     object ? -1 : start.wall,
                                     object ? static_cast<int>(objectOfTag(start.wall)) : -1});
        }
        if (!config.world.objects.empty()) {
            objectBodies.read(contactMotion.world());
            outlines.refresh(config.world.objects, state.objects, objectBodies.stirred());
        }
    }
    state.time += static_cast<double>(dt);
    state.distance +=
        std::hypot(static_cast<double>(state.pose.x) - before.x, static_cast<double>(state.pose.y) - before.y);
    state.trail.push(state.pose);
    updateContacts(true, !contactStarts.empty());
    imuModel.update(before, state.pose, dt);
}

}  // namespace tessik::sim

#pragma once
// The coprocessor's position control, run on the simulated wheels: a move to a goal in
// encoder ticks at a speed limit, decelerating so that the wheel stops on the goal.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessik::sim {

struct DriveConfig;
struct DriveState;

struct PositionMove {
    bool active = false;
    std::int32_t goal = 0;  // encoder ticks, as motorPosition reads them
    float speed = 0.0f;     // rad/s, the wheel's speed limit on the way
};

// Moves of motor ports 0-3, indexed by port like the targets.
using PositionMoves = std::array<PositionMove, 4>;

// The wheel rate (rad/s) after a step of `dt` s for a wheel at `angle` rad turning at
// `rate` rad/s under `move`: toward the goal no faster than the move's speed, braking
// no harder than the motor accelerates at full drive (maxWheelRate / time constant), and
// never past the goal within the step.
float positionControlledRate(const PositionMove& move, const DriveConfig& robot, float angle, float rate, float dt);

// Ends each move whose wheels are all on the goal (within half a tick) and slow enough
// to stay there over a step of `dt` s: the control holds them still, and leaves their
// port without a command. Run after the wheels of a step have moved.
void settlePositionMoves(DriveState& state, const DriveConfig& robot, float dt);

}  // namespace tessik::sim

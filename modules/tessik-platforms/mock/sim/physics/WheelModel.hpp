#pragma once
// How a simulated wheel answers its motor: a first-order lag toward the command against
// viscous and Coulomb friction, no faster than the motor can turn it, and free to coast
// when the motor is off.

#include "sim/physics/DriveConfig.hpp"

namespace tessik::sim {

// The lag's drive per rad/s of difference between command and rate over a step of `dt`
// s: (1 - exp(-dt/tau)) / dt, with the time constant and dt floored.
float lagGain(float dt, const DriveConfig& robot);

// The wheel's rate after a step of `dt` s from `rate` toward `command` (rad/s), driven
// with `gain` (lagGain; 0 for a wheel whose motor is off, which only friction slows).
float nextWheelRate(float rate, float command, float dt, float gain, const DriveConfig& robot);

// `rate` (rad/s) limited to what the motor gives at a 100 % command, either way.
float motorLimited(float rate, const DriveConfig& robot);

// rad/s a wheel settles at under a 100 % command, stepped in steps of `dt` s (> 0):
// where the lag's drive and the friction balance; 0 when static friction holds it.
float topWheelRate(const DriveConfig& robot, float dt);

}  // namespace tessik::sim

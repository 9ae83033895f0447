#pragma once
// Simulated analog sensors: a floor line sensor and an infrared distance sensor that
// casts a ray against the walls. Readings are 10-bit values like the real inputs.

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

// Distance in cm from (x, y) along `angle` to the nearest segment, or `range` when none
// is nearer. A hit exactly at a segment's end point counts.
float castRay(float x, float y, float angle, float range, const std::vector<WorldShape>& segments);

// Whether the floor point lies on a Line shape (at least 1.5 cm wide).
bool isOnLine(const SimWorld& world, float x, float y);

// The distance sensor's calibration curve, before the reading is made a whole number:
// 275 when nothing is seen within `range`, 188 from 45 cm on, rising to 727.5 below
// 10 cm and falling to 0 at contact.
float distanceCurve(float distance, float range);

// A 10-bit reading of a sensor's signal: clamped to 0-1023 and truncated toward zero
// (NaN reads 0).
std::uint16_t toReading(float signal);

// toReading(distanceCurve(distance, range)).
std::uint16_t distanceReading(float distance, float range);

// How far (cm, at most its range) the distance sensor `mount` of a robot at `pose` sees
// along its ray before a wall of `walls`.
float distanceReach(const DriveConfig& robot, const WallGeometry& walls, const SimPose& pose, const SensorMount& mount);

// What the sensor mounted on analog `port` of a robot at `pose` senses, with the walls
// of its world prepared in `walls`, before it is made a reading (toReading); none when
// no sensor of a known kind is mounted there. Noise is the caller's to add.
std::optional<float> sensorSignal(const DriveConfig& robot, const WallGeometry& walls, const SimPose& pose,
                                  std::uint8_t port);

// The noiseless reading of the sensor mounted on analog `port` of a robot at `pose`,
// with the walls of its world prepared in `walls`; none when no sensor of a known kind
// is mounted there.
std::optional<std::uint16_t> sensorReading(const DriveConfig& robot, const WallGeometry& walls, const SimPose& pose,
                                           std::uint8_t port);
// The same, preparing the walls of robot.world for this one reading.
std::optional<std::uint16_t> sensorReading(const DriveConfig& robot, const SimPose& pose, std::uint8_t port);

}  // namespace tessik::sim

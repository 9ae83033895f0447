#pragma once
// Bump (touch) sensors: a digital input that reads true while its stretch of the
// footprint's outline touches a wall.

#include <cstdint>
#include <vector>

#include "sim/physics/BumpMount.hpp"
#include "sim/physics/Contact.hpp"
#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace tessik::sim {

// How far (cm) an end of a bump sensor may lie from the footprint's outline; the stretch
// is felt as if moved onto the outline.
inline constexpr float kOutlineTolerance = 0.5f;

// How much (cm) of a bump sensor's stretch must lie within kContactTolerance of a wall
// for it to feel the wall (all of a shorter stretch). A wall flat against the front is that
// near only the last kContactTolerance of each side, so a side bumper does not feel it; a
// side turned more than acos(0.05 / 0.06) = 34 degrees away from the wall's normal does.
// So a corner pushed into a wall at 45 degrees is felt on both of its sides.
inline constexpr float kMinBumpOverlap = 0.06f;

struct OutlineStretch {
    float x1 = 0.0f;  // robot-frame cm, as BumpMount
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    float distance = 0.0f;  // cm from the given end farther from the side to the side
};

// The whole of a named side of the footprint (Stretch gives the front), from its right
// (or rear) end to its left (or front) end.
OutlineStretch sideStretch(const DriveConfig& robot, BumpSide side);
// The side of the footprint nearest to both ends, with the ends moved onto it (and cut
// to its length); `distance` says how far they had to move.
OutlineStretch fitToOutline(const DriveConfig& robot, const BumpMount& mount);

// Where the bump sensor feels: its stretch fitted to the outline, or its whole side.
OutlineStretch bumperStretch(const DriveConfig& robot, const BumpMount& mount);

// Whether the bump sensor's stretch (its whole side, for a named side) of the robot at
// `pose` touches a wall (see kMinBumpOverlap). `contacts` are those of the pose (none:
// false at once); `near` is scratch space.
bool bumperTouches(const DriveConfig& robot, const BumpMount& mount, const SimPose& pose,
                   const std::vector<WallContact>& contacts, const WallGeometry& walls,
                   std::vector<std::uint32_t>& near);

}  // namespace tessik::sim

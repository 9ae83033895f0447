#pragma once
// Bump (touch) sensors: a digital input that reads true while its stretch of the
// footprint's outline touches a wall.

#include <vector>

#include "sim/physics/BumpMount.hpp"
#include "sim/physics/Contact.hpp"
#include "sim/physics/DriveConfig.hpp"

namespace tessik::sim {

// How far (cm) an end of a bump sensor may lie from the footprint's outline; the stretch
// is felt as if moved onto the outline.
inline constexpr float kOutlineTolerance = 0.5f;

// How far (cm) along a bump sensor's stretch a touching piece of the outline must run for
// it to feel the wall: a wall flat against the front touches the side edges only at their
// ends, and a side bumper does not feel it, while a corner pushed into a wall is felt by
// the bumpers of both of its sides.
inline constexpr float kMinBumpOverlap = 0.01f;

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

// Whether the bump sensor's stretch (its whole side, for a named side) touches a wall,
// given the contacts of now: some contact runs along it by kMinBumpOverlap at least (a
// stretch shorter than that: comes within kContactTolerance of it).
bool bumperTouches(const DriveConfig& robot, const BumpMount& mount, const std::vector<WallContact>& contacts);

}  // namespace tessik::sim

#pragma once
// Moves the footprint from one pose toward another in small increments, stopping at
// walls, pushing it back out of a wall it entered, and sliding along a wall when the
// remaining motion has a component along it.
//
// The rule, in two passes:
//  1. As before: increments of at most 1 cm and 5 degrees; an increment whose
//     footprint overlaps a segment it runs into (tested along the segment's own two
//     directions) is pushed back out along that segment's normal and then slides along
//     it, facing the way it slides; turns are not tested. While doing so every
//     increment is checked against the walls as solids with the full separating-axis
//     test (both boxes' axes), and the result is kept, bit for bit, when no increment
//     carried the footprint across a wall and the end pose overlaps no wall by more
//     than kOverlapSlack (or no more than the start pose did).
//  2. Otherwise the call is made again from its start, increment by increment with the
//     same rule, but every increment, turns included, must leave the footprint clear
//     (no deeper than kOverlapSlack, or than it already was) and cross no wall on its
//     way. An increment that does not is cut to the largest clear fraction of it (found
//     by halving, to 1/4096); what the wall blocks is then dropped: the part of the
//     remaining displacement that runs into the wall, leaving the slide along it as in
//     pass 1, and the turn if turning on would enter the wall. In this pass the slide's
//     turn to face along the wall is made in increments like any other turn. A robot
//     that makes no headway three increments running stops for this call.

#include <cstdint>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

inline constexpr int kSegmentIterationLimit = 4000;
// How far, in cm, a footprint may end inside a wall: rounding, nothing more.
inline constexpr float kOverlapSlack = 0.001f;
// How much deeper, in cm, the sweep of one increment may reach into a wall than either
// of its ends before the increment counts as crossing it (a corner brushing a wall's end).
inline constexpr float kSweepSlack = 0.01f;

// The poses the pose point passes through, in order; the last one is where the robot
// ends up (none when it cannot move at all). After kSegmentIterationLimit increments
// the rest is dropped and a message goes to stderr.
std::vector<SimPose> simulateSegment(const SimPose& from, const SimPose& to, const DriveConfig& robot,
                                     const std::vector<WorldShape>& segments);

// The same motion against walls prepared once, without keeping the path: where the
// robot ends up. `near` is scratch space; reused, it stops allocating.
SimPose simulateSegment(const SimPose& from, const SimPose& to, const DriveConfig& robot, const WallGeometry& walls,
                        std::vector<std::uint32_t>& near);

}  // namespace tessik::sim

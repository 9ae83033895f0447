#pragma once
// The robot's rectangular footprint placed at a pose, and its overlap with a wall segment.

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim {

struct FootprintBox {
    float centerX = 0.0f;  // cm
    float centerY = 0.0f;
    float forwardX = 1.0f;  // unit forward axis (cos h, sin h)
    float forwardY = 0.0f;
    float leftX = 0.0f;  // unit left axis (-sin h, cos h)
    float leftY = 1.0f;
    float halfLength = 0.0f;  // along the forward axis
    float halfWidth = 0.0f;   // along the left axis
};

struct Contact {
    WorldShape segment;    // the wall segment that was hit
    float normalX = 0.0f;  // unit normal, from the wall toward the footprint's centre
    float normalY = 0.0f;
    float tangentX = 0.0f;  // unit direction from the segment's first to its second point
    float tangentY = 0.0f;
    float depth = 0.0f;  // how far the footprint reaches past the wall line
    bool hit = false;    // the other fields mean something only when set
};

// Where the chassis point (x, y) (cm forward and left of the chassis origin, the
// footprint's centre) lies in the world when the robot is at `pose`. The pose point sits
// at (pivotX, pivotY) on the chassis, so the footprint, the sensors and anything else on
// the chassis are all placed from it the same way.
SimPose chassisPoint(const SimPose& pose, const DriveConfig& robot, float x, float y);

// The footprint's centre lies at (-pivotX, -pivotY) in the pose's frame.
FootprintBox footprintBox(const SimPose& pose, const DriveConfig& robot);

// The farthest a footprint corner lies from the pose point (cm), at any heading.
float footprintReach(const DriveConfig& robot);

// Tests only the segment's two directions, not the box's own axes, so a box just past
// a segment's end may still report a hit.
Contact footprintContact(const SimPose& pose, const DriveConfig& robot, const WorldShape& segment);

}  // namespace tessik::sim

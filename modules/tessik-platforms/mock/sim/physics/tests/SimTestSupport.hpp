#pragma once
// Small builders shared by the simulator tests.

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim::testing {

inline WorldShape wall(float x1, float y1, float x2, float y2, float thickness = 0.0f) {
    return {ShapeKind::Wall, x1, y1, x2, y2, thickness};
}

inline WorldShape floorLine(float x1, float y1, float x2, float y2, float thickness = 0.0f) {
    return {ShapeKind::Line, x1, y1, x2, y2, thickness};
}

// A robot whose footprint is centred on the pose point.
inline DriveConfig boxRobot(float length, float width) {
    DriveConfig robot;
    robot.footprintLength = length;
    robot.footprintWidth = width;
    return robot;
}

}  // namespace tessik::sim::testing

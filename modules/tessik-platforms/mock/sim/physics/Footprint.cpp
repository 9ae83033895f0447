/*
 * Places the rectangular footprint in the world and measures how far it overlaps a wall segment.
 * footprintContact projects the box from footprintBox onto the segment's direction and its normal,
 * and needs overlap on both for a hit. The box's centre comes from chassisPoint, so the pivot
 * offset is applied in one place.
 */
#include "sim/physics/Footprint.hpp"

#include <cmath>

namespace tessik::sim {

// With the pivot at (-5, 0), chassis point (0, 0) lies 5 cm ahead of the pose point.
SimPose chassisPoint(const SimPose& pose, const DriveConfig& robot, float x, float y) {
    return composePose(pose, x - robot.pivotX, y - robot.pivotY, 0.0f);
}

FootprintBox footprintBox(const SimPose& pose, const DriveConfig& robot) {
    const float c = std::cos(pose.heading);
    const float s = std::sin(pose.heading);
    const SimPose centre = chassisPoint(pose, robot, 0.0f, 0.0f);
    return {centre.x,
            centre.y,
            c,
            s,
            -s,
            c,
            robot.footprintLength / 2.0f,
            robot.footprintWidth / 2.0f};
}

float footprintReach(const DriveConfig& robot) {
    // Absolute offsets pick the farthest corner: pivot (2, 0) with a 20 by 10 footprint gives
    // hypot(12, 5) = 13.
    return std::hypot(std::fabs(robot.pivotX) + robot.footprintLength * 0.5f,
                      std::fabs(robot.pivotY) + robot.footprintWidth * 0.5f);
}

Contact footprintContact(const SimPose& pose, const DriveConfig& robot, const WorldShape& segment) {
    const float dx = segment.x2 - segment.x1;
    const float dy = segment.y2 - segment.y1;
    const float length = std::hypot(dx, dy);
    // A segment this short has no usable direction, and dividing by a zero length would give NaN.
    if (length <= 1e-6f) {
        return {};
    }
    const float tx = dx / length;
    const float ty = dy / length;
    const float nx = -ty;
    const float ny = tx;
    const FootprintBox box = footprintBox(pose, robot);
    const float cx = box.centerX - segment.x1;
    const float cy = box.centerY - segment.y1;

    // Along the segment: the box must not lie wholly before its start or beyond its end.
    const float proj = cx * tx + cy * ty;
    const float alongRadius = std::fabs(tx * box.leftX + ty * box.leftY) * box.halfWidth +
                              std::fabs(tx * box.forwardX + ty * box.forwardY) * box.halfLength;
    if (proj + alongRadius < 0.0f || proj - alongRadius > length) {
        return {};
    }
    // Across the segment: the box must reach over the wall line.
    const float dist = cx * nx + cy * ny;
    const float acrossRadius = std::fabs(nx * box.leftX + ny * box.leftY) * box.halfWidth +
                               std::fabs(nx * box.forwardX + ny * box.forwardY) * box.halfLength;
    // The margin keeps a box that just meets the line from counting as a hit.
    if (!(acrossRadius - 1e-6f > std::fabs(dist))) {
        return {};
    }
    // A centre exactly on the line takes the normal to the segment's left. With an across radius
    // of 8 and a distance of 6.5, the depth is 1.5.
    const float side = dist >= 0.0f ? 1.0f : -1.0f;
    return {segment, side * nx, side * ny, tx, ty, acrossRadius - std::fabs(dist), true};
}

}  // namespace tessik::sim

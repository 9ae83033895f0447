/*
 * Decides whether a bump sensor feels a wall. The sensor's stretch is first placed on the
 * footprint's outline in the robot's frame, then moved to the robot's pose and clipped against
 * nearby walls. The outline is derived from the footprint box on each call, so it follows changes
 * to the configuration.
 */
#include "sim/physics/Bumper.hpp"

#include <algorithm>
#include <cmath>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/Footprint.hpp"

namespace tessik::sim {

namespace {

// The footprint in the robot's frame: the box at the origin, heading 0.
struct Outline {
    float rear, front, right, left;
};

Outline outline(const DriveConfig& robot) {
    const FootprintBox box = footprintBox(SimPose{}, robot);
    return {box.centerX - box.halfLength, box.centerX + box.halfLength, box.centerY - box.halfWidth,
            box.centerY + box.halfWidth};
}

// Where (x, y) lands on a side, and how far it is from it.
struct Landing {
    float x, y, distance;
};

// Clamping to the side's extent gives its nearest point because the sides run parallel to the
// axes. On a front from (10, -5) to (10, 5), the point (9, 7) lands on (10, 5), about 2.24 away.
Landing land(const OutlineStretch& side, float x, float y) {
    const float lx = std::clamp(x, std::min(side.x1, side.x2), std::max(side.x1, side.x2));
    const float ly = std::clamp(y, std::min(side.y1, side.y2), std::max(side.y1, side.y2));
    return {lx, ly, std::hypot(x - lx, y - ly)};
}

}  // namespace

OutlineStretch sideStretch(const DriveConfig& robot, BumpSide side) {
    const Outline o = outline(robot);
    switch (side) {
        case BumpSide::Rear:
            return {o.rear, o.right, o.rear, o.left};
        case BumpSide::Left:
            return {o.rear, o.left, o.front, o.left};
        case BumpSide::Right:
            return {o.rear, o.right, o.front, o.right};
        // Front and Stretch both end up here.
        default:
            return {o.front, o.right, o.front, o.left};
    }
}

OutlineStretch fitToOutline(const DriveConfig& robot, const BumpMount& mount) {
    OutlineStretch best;
    best.distance = INFINITY;
    for (const BumpSide side : {BumpSide::Front, BumpSide::Rear, BumpSide::Left, BumpSide::Right}) {
        const OutlineStretch whole = sideStretch(robot, side);
        const Landing a = land(whole, mount.x1, mount.y1);
        const Landing b = land(whole, mount.x2, mount.y2);
        // The farther end decides, so a side that is close to only one end does not win. On a tie
        // the side tried first is kept.
        const float distance = std::max(a.distance, b.distance);
        if (distance < best.distance) {
            best = {a.x, a.y, b.x, b.y, distance};
        }
    }
    return best;
}

OutlineStretch bumperStretch(const DriveConfig& robot, const BumpMount& mount) {
    return mount.side == BumpSide::Stretch ? fitToOutline(robot, mount) : sideStretch(robot, mount.side);
}

bool bumperTouches(const DriveConfig& robot, const BumpMount& mount, const SimPose& pose,
                   const std::vector<WallContact>& contacts, const WallGeometry& walls,
                   std::vector<std::uint32_t>& near) {
    if (contacts.empty()) {
        return false;  // nothing touches the footprint
    }
    const OutlineStretch stretch = bumperStretch(robot, mount);
    const float c = std::cos(pose.heading);
    const float s = std::sin(pose.heading);
    // Rotates each end by the heading, then adds the position. At a heading of 90 degrees, an end
    // 10 cm ahead lies 10 cm along +y from the pose point.
    const float ax = pose.x + c * stretch.x1 - s * stretch.y1;
    const float ay = pose.y + s * stretch.x1 + c * stretch.y1;
    const float bx = pose.x + c * stretch.x2 - s * stretch.y2;
    const float by = pose.y + s * stretch.x2 + c * stretch.y2;
    const float length = std::hypot(bx - ax, by - ay);
    // A stretch shorter than the minimum overlap could never reach it, so its whole length is
    // required instead.
    const float needed = std::min(kMinBumpOverlap, length);
    const Bounds area{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    // The box is grown by the contact tolerance so that walls just outside the stretch, but close
    // enough to touch, are still found.
    walls.wallsNear(area.grown(kContactTolerance), near);
    return std::any_of(near.begin(), near.end(), [&](std::uint32_t index) {
        float enter = 0.0f;
        float leave = 0.0f;
        // The clip results are fractions of the stretch, so 0.2 to 0.5 of a 10 cm stretch is 3 cm
        // of contact. One wall must supply the needed overlap alone; walls are not added together.
        return clipToContact(walls.walls()[index], ax, ay, bx, by, enter, leave) &&
               (leave - enter) * length >= needed;
    });
}

}  // namespace tessik::sim

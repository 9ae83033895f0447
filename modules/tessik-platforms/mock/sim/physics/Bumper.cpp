#include "sim/physics/Bumper.hpp"

#include <algorithm>
#include <array>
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

Landing land(const OutlineStretch& side, float x, float y) {
    const float lx = std::clamp(x, std::min(side.x1, side.x2), std::max(side.x1, side.x2));
    const float ly = std::clamp(y, std::min(side.y1, side.y2), std::max(side.y1, side.y2));
    return {lx, ly, std::hypot(x - lx, y - ly)};
}

// How far along the stretch a contact's touching piece runs within kContactTolerance of
// it (the stretch's band, clipped like the contact's own wall); 0 when it stays outside.
float overlapAlong(const OutlineStretch& stretch, const WallContact& contact) {
    const float ex = stretch.x2 - stretch.x1;
    const float ey = stretch.y2 - stretch.y1;
    const float length = std::hypot(ex, ey);
    const float ux = ex / length;
    const float uy = ey / length;
    auto along = [&](float x, float y) { return (x - stretch.x1) * ux + (y - stretch.y1) * uy; };
    auto across = [&](float x, float y) { return (y - stretch.y1) * ux - (x - stretch.x1) * uy; };
    const float from[2] = {along(contact.fromX, contact.fromY), across(contact.fromX, contact.fromY)};
    const float to[2] = {along(contact.toX, contact.toY), across(contact.toX, contact.toY)};
    const float low[2] = {-kContactTolerance, -kContactTolerance};
    const float high[2] = {length + kContactTolerance, kContactTolerance};
    float enter = 0.0f;
    float leave = 1.0f;
    for (int axis = 0; axis < 2; ++axis) {
        const float delta = to[axis] - from[axis];
        if (std::fabs(delta) < 1e-9f) {
            if (from[axis] < low[axis] || from[axis] > high[axis]) {
                return 0.0f;
            }
            continue;
        }
        const float a = (low[axis] - from[axis]) / delta;
        const float b = (high[axis] - from[axis]) / delta;
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave ? std::fabs(to[0] - from[0]) * (leave - enter) : 0.0f;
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
        const float distance = std::max(a.distance, b.distance);
        if (distance < best.distance) {
            best = {a.x, a.y, b.x, b.y, distance};
        }
    }
    return best;
}

bool bumperTouches(const DriveConfig& robot, const BumpMount& mount, const std::vector<WallContact>& contacts) {
    if (contacts.empty()) {
        return false;
    }
    const OutlineStretch stretch =
        mount.side == BumpSide::Stretch ? fitToOutline(robot, mount) : sideStretch(robot, mount.side);
    if (std::hypot(stretch.x2 - stretch.x1, stretch.y2 - stretch.y1) < kMinBumpOverlap) {
        return touchesBetween(contacts, stretch.x1, stretch.y1, stretch.x2, stretch.y2);  // a point
    }
    return std::any_of(contacts.begin(), contacts.end(), [&](const WallContact& contact) {
        return overlapAlong(stretch, contact) >= kMinBumpOverlap;
    });
}

}  // namespace tessik::sim

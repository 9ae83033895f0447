// The objects of the world in the simulator: when a step must move them in the rigid
// world, and their outlines as walls for contacts and sensors.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/WorldObject.hpp"

namespace tessik::sim {

namespace {

// The farthest a point of the object lies from its centre.
float objectReach(const WorldObject& object) {
    return object.shape == ObjectShape::Cylinder ? object.width * 0.5f
                                                 : std::hypot(object.length, object.width) * 0.5f;
}

// The farthest a footprint corner lies from the pose point.
float footprintReach(const DriveConfig& robot) {
    return std::hypot(std::fabs(robot.pivotX) + robot.footprintLength * 0.5f,
                      std::fabs(robot.pivotY) + robot.footprintWidth * 0.5f);
}

}  // namespace

void DriveSimulator::resetObjects() {
    state.objects.clear();
    state.objects.reserve(config.world.objects.size());
    for (const WorldObject& object : config.world.objects) {
        state.objects.emplace_back(object.start);
    }
    outlinedAt.clear();  // new objects: outline them whatever their poses
    refreshObjectWalls();
}

bool DriveSimulator::objectsInPlay(const SimPose& from, const SimPose& to) const {
    if (state.objects.empty()) {
        return false;
    }
    const Bounds way = Bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                              std::max(from.y, to.y)}
                           .grown(footprintReach(config) + kClearance + kContactTolerance);
    for (std::size_t i = 0; i < state.objects.size(); ++i) {
        const WorldObject& object = config.world.objects[i];
        const ObjectState& now = state.objects[i];
        if ((object.moving() && object.speed > 0.0f) || !now.resting) {
            return true;
        }
        const float reach = objectReach(object);
        if (way.meets({now.pose.x - reach, now.pose.y - reach, now.pose.x + reach, now.pose.y + reach})) {
            return true;
        }
    }
    return false;
}

void DriveSimulator::refreshObjectWalls() {
    // Most engine steps move no object (they rest, asleep): the outlines stand.
    const bool unmoved = outlinedAt.size() == state.objects.size() && !outlinedAt.empty() &&
                         std::equal(outlinedAt.begin(), outlinedAt.end(), state.objects.begin(),
                                    [](const SimPose& was, const ObjectState& now) {
                                        return was.x == now.pose.x && was.y == now.pose.y &&
                                               was.heading == now.pose.heading;
                                    });
    if (unmoved) {
        return;
    }
    outlinedAt.clear();
    for (const ObjectState& object : state.objects) {
        outlinedAt.push_back(object.pose);
    }
    SimWorld outlines;
    objectOfWall.clear();
    for (std::size_t i = 0; i < state.objects.size(); ++i) {
        const std::size_t added = appendOutline(config.world.objects[i], state.objects[i].pose, outlines.shapes);
        objectOfWall.insert(objectOfWall.end(), added, static_cast<int>(i));
    }
    objectWalls = WallGeometry(outlines);
}

void DriveSimulator::addObjectContacts() {
    if (objectWalls.empty()) {
        return;
    }
    findContacts(state.pose, config, objectWalls, nearWalls, objectContacts);
    for (WallContact contact : objectContacts) {
        contact.object = objectOfWall[static_cast<std::size_t>(contact.wall)];
        contact.wall = -1;
        // One contact an object, its deepest.
        auto same = std::find_if(state.contacts.begin(), state.contacts.end(),
                                 [&](const WallContact& c) { return c.object == contact.object; });
        if (same == state.contacts.end()) {
            if (state.contacts.size() < kMaxContacts) {
                state.contacts.push_back(contact);
            }
        } else if (contact.depth > same->depth) {
            *same = contact;
        }
    }
}

}  // namespace tessik::sim

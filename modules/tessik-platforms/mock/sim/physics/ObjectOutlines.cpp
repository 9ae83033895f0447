#include "sim/physics/ObjectOutlines.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sim/physics/Bumper.hpp"
#include "sim/physics/Sensors.hpp"

namespace tessik::sim {

namespace {

// A cylinder's outline is a polygon within this much (cm) of its circle.
constexpr float kRoundness = 0.02f;

bool samePose(const SimPose& a, const SimPose& b) { return a.x == b.x && a.y == b.y && a.heading == b.heading; }

}  // namespace

void ObjectOutlines::outline(Index& index, bool want, const std::vector<WorldObject>& objects,
                             const std::vector<ObjectState>& states) {
    SimWorld outlines;
    index.objectOfWall.clear();
    for (std::size_t i = 0; i < states.size(); ++i) {
        if ((inResting[i] != 0) != want) {
            continue;
        }
        const WorldObject& object = objects[i];
        const SimPose& at = states[i].pose;
        outlinedAt[i] = at;
        const float c = std::cos(at.heading);
        const float s = std::sin(at.heading);
        if (object.shape != ObjectShape::Cylinder) {
            // A box is a thick wall along its length, as wide as it is.
            const float h = object.length * 0.5f;
            outlines.shapes.push_back({ShapeKind::Wall, at.x - c * h, at.y - s * h, at.x + c * h, at.y + s * h,
                                       object.width});
            index.objectOfWall.push_back(static_cast<int>(i));
            continue;
        }
        const float radius = object.width * 0.5f;
        const float sides = std::clamp(
            std::ceil(std::numbers::pi_v<float> / std::acos(std::max(1.0f - kRoundness / radius, 0.0f))), 12.0f,
            128.0f);
        const auto count = static_cast<int>(sides);
        for (int k = 0; k < count; ++k) {
            const float a = at.heading + 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / sides;
            const float b = at.heading + 2.0f * std::numbers::pi_v<float> * static_cast<float>(k + 1) / sides;
            outlines.shapes.push_back({ShapeKind::Wall, at.x + radius * std::cos(a), at.y + radius * std::sin(a),
                                       at.x + radius * std::cos(b), at.y + radius * std::sin(b), 0.0f});
            index.objectOfWall.push_back(static_cast<int>(i));
        }
    }
    index.walls = WallGeometry(outlines);
}

void ObjectOutlines::reset(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states) {
    inResting.assign(states.size(), 1);
    outlinedAt.assign(states.size(), SimPose{});
    outline(resting, true, objects, states);
    outline(moving, false, objects, states);
}

void ObjectOutlines::refresh(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states) {
    // The resting index is made again when one of its objects moved or another came to
    // rest; most steps move at most the few objects in play.
    bool restingChanged = false;
    bool movingChanged = false;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const bool moved = !samePose(outlinedAt[i], states[i].pose);
        if (inResting[i] != 0) {
            restingChanged = restingChanged || moved;
        } else {
            restingChanged = restingChanged || states[i].resting;
            movingChanged = movingChanged || moved;
        }
    }
    if (restingChanged) {
        for (std::size_t i = 0; i < states.size(); ++i) {
            inResting[i] = states[i].resting ? 1 : 0;
        }
        outline(resting, true, objects, states);
        outline(moving, false, objects, states);
    } else if (movingChanged) {
        outline(moving, false, objects, states);
    }
}

void ObjectOutlines::addContacts(const SimPose& pose, const DriveConfig& robot, std::vector<std::uint32_t>& near,
                                 std::vector<WallContact>& contacts) {
    const std::size_t walls = contacts.size();
    for (const Index* index : {&resting, &moving}) {
        if (index->walls.empty()) {
            continue;
        }
        findContacts(pose, robot, index->walls, near, found);
        for (WallContact contact : found) {
            contact.object = index->objectOfWall[static_cast<std::size_t>(contact.wall)];
            contact.wall = -1;
            // One contact an object, its deepest.
            const auto same = std::find_if(contacts.begin() + static_cast<std::ptrdiff_t>(walls), contacts.end(),
                                           [&](const WallContact& c) { return c.object == contact.object; });
            if (same == contacts.end()) {
                contacts.push_back(contact);
            } else if (contact.depth > same->depth) {
                *same = contact;
            }
        }
    }
    std::stable_sort(contacts.begin() + static_cast<std::ptrdiff_t>(walls), contacts.end(),
                     [](const WallContact& a, const WallContact& b) { return a.object < b.object; });
    contacts.resize(std::min(contacts.size(), std::max(kMaxContacts, walls)));
}

float ObjectOutlines::distanceReach(const DriveConfig& robot, const SimPose& pose, const SensorMount& mount,
                                    float reach) const {
    for (const Index* index : {&resting, &moving}) {
        if (!index->walls.empty()) {
            reach = std::min(reach, sim::distanceReach(robot, index->walls, pose, mount));
        }
    }
    return reach;
}

bool ObjectOutlines::bumps(const DriveConfig& robot, const BumpMount& mount, const SimPose& pose,
                           const std::vector<WallContact>& contacts, std::vector<std::uint32_t>& near) const {
    for (const Index* index : {&resting, &moving}) {
        if (!index->walls.empty() && bumperTouches(robot, mount, pose, contacts, index->walls, near)) {
            return true;
        }
    }
    return false;
}

}  // namespace tessik::sim

/*
 * Turns the objects' outlines into walls, so that the contact, distance and bump tests made for
 * walls also find objects. A full outlining sorts the objects by whether they rest and builds one
 * index for each group; after a step, refresh compares poses with those last outlined and rebuilds
 * as little as it can. The queries run over both indexes and merge the answers. reset must come
 * before refresh, since it sizes the per-object arrays.
 */
#include "sim/physics/ObjectOutlines.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sim/physics/Bumper.hpp"
#include "sim/physics/Sensors.hpp"

namespace tessik::sim {

namespace {

// Compared exactly, so even the smallest shift makes an outline stale.
bool samePose(const SimPose& a, const SimPose& b) { return a.x == b.x && a.y == b.y && a.heading == b.heading; }

}  // namespace

void ObjectOutlines::outline(Index& index, const std::vector<std::size_t>& which,
                             const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states) {
    SimWorld outlines;
    index.objectOfWall.clear();
    for (const std::size_t i : which) {
        outlinedAt[i] = states[i].pose;
        const std::size_t added = appendOutline(objects[i], states[i].pose, outlines.shapes);
        // One entry for each shape added: an object of 1 wall followed by one of 4 gives 0, 1, 1,
        // 1, 1, so a wall's number in this index leads straight to its object.
        index.objectOfWall.insert(index.objectOfWall.end(), added, static_cast<int>(i));
    }
    index.walls = WallGeometry(outlines);
}

void ObjectOutlines::outlineAll(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states) {
    restingObjects.clear();
    movingObjects.clear();
    for (std::size_t i = 0; i < states.size(); ++i) {
        inResting[i] = states[i].resting ? 1 : 0;
        (states[i].resting ? restingObjects : movingObjects).push_back(i);
    }
    outline(resting, restingObjects, objects, states);
    outline(moving, movingObjects, objects, states);
}

void ObjectOutlines::reset(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states) {
    inResting.assign(states.size(), 1);
    outlinedAt.assign(states.size(), SimPose{});
    outlineAll(objects, states);
}

void ObjectOutlines::refresh(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states,
                             const std::vector<std::size_t>& changed) {
    // The resting index is made again when one of its objects moved or another came to
    // rest; most steps move at most the few objects in play. An object not in `changed`
    // is where it was outlined, and rests only if the resting index has it.
    bool restingChanged = false;
    bool movingChanged = false;
    for (const std::size_t i : changed) {
        const bool moved = !samePose(outlinedAt[i], states[i].pose);
        // An object that stopped resting but kept its pose stays in the resting index, where its
        // outline still fits; its first change of pose sorts all objects again.
        if (inResting[i] != 0) {
            restingChanged = restingChanged || moved;
        } else {
            restingChanged = restingChanged || states[i].resting;
            movingChanged = movingChanged || moved;
        }
    }
    if (restingChanged) {
        outlineAll(objects, states);
    } else if (movingChanged) {
        outline(moving, movingObjects, objects, states);
    }
}

void ObjectOutlines::addContacts(const SimPose& pose, const DriveConfig& robot, std::vector<std::uint32_t>& near,
                                 std::vector<WallContact>& contacts) {
    // Contacts already present are left alone: the search, the sort and the cut below all start
    // after them.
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
    // The resting index was searched first, so object 5 at rest can stand before object 2 on the
    // move until this sort.
    std::stable_sort(contacts.begin() + static_cast<std::ptrdiff_t>(walls), contacts.end(),
                     [](const WallContact& a, const WallContact& b) { return a.object < b.object; });
    // Drops the highest object indexes, not the shallowest touches; the contacts passed in stay
    // even when they alone exceed kMaxContacts.
    contacts.resize(std::min(contacts.size(), std::max(kMaxContacts, walls)));
}

float ObjectOutlines::distanceReach(const DriveConfig& robot, const SimPose& pose, const SensorMount& mount,
                                    float reach) const {
    for (const Index* index : {&resting, &moving}) {
        if (!index->walls.empty()) {
            // The reach left by the first index limits the second; sim:: is needed because this
            // member hides the free function.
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

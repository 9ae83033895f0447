// The objects of the world in the simulator: where they start, and when a step must
// move them in the rigid world.

#include <algorithm>
#include <cmath>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"
#include "sim/physics/WorldObject.hpp"

namespace tessik::sim {

namespace {

// The farthest a point of the object lies from its centre.
float objectReach(const WorldObject& object) {
    return object.shape == ObjectShape::Cylinder ? object.width * 0.5f
                                                 : std::hypot(object.length, object.width) * 0.5f;
}

}  // namespace

void DriveSimulator::resetObjects() {
    state.objects.clear();
    state.objects.reserve(config.world.objects.size());
    objectReaches.clear();
    obstaclesMove = false;
    for (const WorldObject& object : config.world.objects) {
        state.objects.emplace_back(object.start);
        objectReaches.push_back(objectReach(object));
        obstaclesMove = obstaclesMove || (object.moving() && object.speed > 0.0f);
    }
    outlines.reset(config.world.objects, state.objects);
}

bool DriveSimulator::objectsInPlay(const SimPose& from, const SimPose& to) const {
    if (state.objects.empty()) {
        return false;
    }
    if (obstaclesMove) {
        return true;
    }
    const Bounds way = Bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                              std::max(from.y, to.y)}
                           .grown(footprintReach(config) + kClearance + kContactTolerance);
    for (std::size_t i = 0; i < state.objects.size(); ++i) {
        const ObjectState& now = state.objects[i];
        if (!now.resting) {
            return true;
        }
        const float reach = objectReaches[i];
        if (way.meets({now.pose.x - reach, now.pose.y - reach, now.pose.x + reach, now.pose.y + reach})) {
            return true;
        }
    }
    return false;
}

}  // namespace tessik::sim

// How the objects of the world move from step to step.

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/WorldObject.hpp"

namespace tessik::sim {

void DriveSimulator::resetObjects() {
    state.objects.clear();
    state.objects.reserve(config.world.objects.size());
    for (const WorldObject& object : config.world.objects) {
        state.objects.emplace_back(object.start);
    }
}

void DriveSimulator::moveObjects(float dt) {
    for (std::size_t i = 0; i < state.objects.size(); ++i) {
        const WorldObject& object = config.world.objects[i];
        if (!object.moving()) {
            continue;
        }
        ObjectState& now = state.objects[i];
        const SimPose next = scriptedPose(object, state.time);
        now.velocityX = (next.x - now.pose.x) / dt;
        now.velocityY = (next.y - now.pose.y) / dt;
        now.turnRate = 0.0f;
        now.resting = now.velocityX == 0.0f && now.velocityY == 0.0f;
        now.pose = next;
        now.track.moved(next);
    }
}

}  // namespace tessik::sim

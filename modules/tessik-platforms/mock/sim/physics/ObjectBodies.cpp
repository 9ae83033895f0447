#include "sim/physics/ObjectBodies.hpp"

#include <cmath>
#include <numbers>

namespace tessik::sim {

namespace {

// Solver passes once objects are in the world: the robot pushing one against a wall is
// a stack of three, which the engine's usual 8 passes leave 0.25 cm into each other
// where the box meets the wall (50: 0.05 cm; 100: none past the engine's own slop).
constexpr int kSolverPasses = 100;
// cm/s (of sliding, or of turning times the mean radius) below which an object holds
// with all its friction both ways.
constexpr float kAtRest = 1e-3f;
// Midpoint sums over this many cells a side: the mean radius of a rectangle to 0.01 %.
constexpr int kRadiusCells = 64;

}  // namespace

float meanRadius(const WorldObject& object) {
    if (object.shape == ObjectShape::Cylinder) {
        return object.width / 3.0f;  // (2/3) R
    }
    double sum = 0.0;
    for (int i = 0; i < kRadiusCells; ++i) {
        for (int j = 0; j < kRadiusCells; ++j) {
            const double x = ((i + 0.5) / kRadiusCells - 0.5) * object.length;
            const double y = ((j + 0.5) / kRadiusCells - 0.5) * object.width;
            sum += std::hypot(x, y);
        }
    }
    return static_cast<float>(sum / (kRadiusCells * kRadiusCells));
}

void ObjectBodies::use(const std::vector<WorldObject>& described, std::vector<ObjectState>& now, double time) {
    objects = &described;
    states = &now;
    clock = time;
}

void ObjectBodies::built(RigidWorld& world) {
    bodies.clear();
    radii.clear();
    if (objects == nullptr || objects->empty()) {
        return;
    }
    world.allowSleeping(true);
    world.setSolverPasses(kSolverPasses, kSolverPasses);
    for (std::size_t i = 0; i < objects->size(); ++i) {
        const WorldObject& object = (*objects)[i];
        const SimPose& at = (*states)[i].pose;
        const BodyId body = world.addBody(object.moving() ? BodyKind::Kinematic : BodyKind::Dynamic,
                                          {at.x, at.y, at.heading});
        const bool round = object.shape == ObjectShape::Cylinder;
        const float area = round ? std::numbers::pi_v<float> * object.width * object.width / 4.0f
                                 : object.length * object.width;
        const Material material{kObjectSurfaceFriction, object.mass / area};
        // Padded as walls are, so the robot (exact) rests a little off an object, never in it.
        if (round) {
            world.addCircle(body, 0.0f, 0.0f, object.width / 2.0f + kSkin, material, objectTag(i));
        } else {
            world.addBox(body, 0.0f, 0.0f, 0.0f, object.length / 2.0f, object.width / 2.0f, Edge::Padded, material,
                         objectTag(i));
        }
        radii.push_back(meanRadius(object));
        if (!object.moving()) {
            const float weight = object.friction * object.mass * kGravity;
            world.setFloorFriction(body, weight, weight * radii.back());
        }
        bodies.push_back(body);
    }
}

void ObjectBodies::shareFriction(RigidWorld& world, std::size_t index) const {
    if (!world.awake(bodies[index])) {
        return;
    }
    const WorldObject& object = (*objects)[index];
    const float force = object.friction * object.mass * kGravity;
    const float reach = radii[index];
    const BodyVelocity v = world.velocity(bodies[index]);
    const float slide = std::hypot(v.x, v.y);
    const float turn = std::fabs(v.angular) * reach;
    const float both = std::hypot(slide, turn);
    if (!(both > kAtRest)) {
        world.setFloorFriction(bodies[index], force, force * reach);
        return;
    }
    world.setFloorFriction(bodies[index], force * slide / both, force * reach * turn / both);
}

void ObjectBodies::substep(RigidWorld& world, float seconds) {
    clock += static_cast<double>(seconds);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const WorldObject& object = (*objects)[i];
        if (!object.moving()) {
            shareFriction(world, i);
            continue;
        }
        // The velocity that brings it onto its route at the end of the internal step.
        const SimPose next = scriptedPose(object, clock);
        const BodyPose at = world.pose(bodies[i]);
        world.setVelocity(bodies[i], {(next.x - at.x) / seconds, (next.y - at.y) / seconds, 0.0f});
    }
}

void ObjectBodies::read(const RigidWorld& world) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        ObjectState& state = (*states)[i];
        const BodyPose at = world.pose(bodies[i]);
        const BodyVelocity velocity = world.velocity(bodies[i]);
        state.pose = {at.x, at.y, wrapAngle(at.angle)};
        state.velocityX = velocity.x;
        state.velocityY = velocity.y;
        state.turnRate = velocity.angular;
        state.resting = !world.awake(bodies[i]) ||
                        (velocity.x == 0.0f && velocity.y == 0.0f && velocity.angular == 0.0f);
        state.track.moved(state.pose);
    }
}

}  // namespace tessik::sim

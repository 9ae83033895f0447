#include "sim/physics/ObjectBodies.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessik::sim {

namespace {

// Solver passes: the engine's usual 8 velocity and 10 position passes hold the robot
// pushing one object, into a wall too (the robot is swept against objects, so it never
// ends deep in one it ran into). Objects pressed against one another form a longer
// stack, which those passes leave tenths of a centimetre, up to centimetres, into each
// other; while any object touches another, the engine takes as many as settle it
// (100: none past the engine's own slop), at ten times the cost of a step.
constexpr int kVelocityPasses = 8;
constexpr int kPositionPasses = 10;
constexpr int kStackPasses = 100;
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
    for (const std::size_t index : stirredObjects) {
        isStirred[index] = 0;
    }
    stirredObjects.clear();
}

void ObjectBodies::built(RigidWorld& world) {
    bodies.clear();
    radii.clear();
    movers.clear();
    stirredObjects.clear();
    isStirred.assign(objects == nullptr ? 0 : objects->size(), 0);
    if (objects == nullptr || objects->empty()) {
        return;
    }
    world.allowSleeping(true);
    world.setSolverPasses(kVelocityPasses, kPositionPasses);
    stacked = false;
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
        if (object.moving()) {
            movers.push_back(i);
        } else {
            // Swept against the robot and one another: a box pushed into another would
            // otherwise end a step tenths of a centimetre inside it.
            world.setSweptAgainstMoving(body, true);
            const float weight = object.friction * object.mass * kGravity;
            world.setFloorFriction(body, weight, weight * radii.back());
        }
        bodies.push_back(body);
    }
}

void ObjectBodies::shareFriction(RigidWorld& world, std::size_t index) const {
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

bool ObjectBodies::touchesObject(const RigidWorld& world, std::size_t index) {
    world.touches(bodies[index], scratch);
    return std::any_of(scratch.begin(), scratch.end(), [&](const Touch& touch) {
        return std::binary_search(bodies.begin(), bodies.end(), touch.other);
    });
}

void ObjectBodies::stir(std::size_t index) {
    if (isStirred[index] == 0) {
        isStirred[index] = 1;
        stirredObjects.push_back(index);
    }
}

void ObjectBodies::findAwake(const RigidWorld& world) {
    world.awakeAmong(bodies, awake);
    for (const std::size_t index : awake) {
        stir(index);
    }
}

void ObjectBodies::substep(RigidWorld& world, float seconds) {
    clock += static_cast<double>(seconds);
    // A sleeping object touches nothing that moves, and its floor friction holds as it
    // was; a moving obstacle is checked from the objects it presses on.
    findAwake(world);
    bool stack = false;
    for (const std::size_t i : awake) {
        if (!(*objects)[i].moving()) {
            stack = stack || touchesObject(world, i);
            shareFriction(world, i);
        }
    }
    for (const std::size_t i : movers) {
        stir(i);
        // The velocity that brings it onto its route at the end of the internal step.
        const SimPose next = scriptedPose((*objects)[i], clock);
        const BodyPose at = world.pose(bodies[i]);
        world.setVelocity(bodies[i], {(next.x - at.x) / seconds, (next.y - at.y) / seconds, 0.0f});
    }
    if (stack != stacked) {
        stacked = stack;
        world.setSolverPasses(stack ? kStackPasses : kVelocityPasses, stack ? kStackPasses : kPositionPasses);
    }
}

void ObjectBodies::read(const RigidWorld& world) {
    findAwake(world);  // woken by the last internal step
    for (const std::size_t i : stirredObjects) {
        ObjectState& state = (*states)[i];
        const BodyPose at = world.pose(bodies[i]);
        const float heading = wrapAngle(at.angle);
        if (state.resting && at.x == state.pose.x && at.y == state.pose.y && heading == state.pose.heading &&
            !world.awake(bodies[i])) {
            continue;  // asleep again where it was
        }
        const BodyVelocity velocity = world.velocity(bodies[i]);
        state.pose = {at.x, at.y, heading};
        state.velocityX = velocity.x;
        state.velocityY = velocity.y;
        state.turnRate = velocity.angular;
        state.resting = !world.awake(bodies[i]) ||
                        (velocity.x == 0.0f && velocity.y == 0.0f && velocity.angular == 0.0f);
        state.track.moved(state.pose);
    }
}

}  // namespace tessik::sim

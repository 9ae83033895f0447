#pragma once
// The world's objects as bodies of the rigid world the robot meets walls in: boxes and
// cylinders as dynamic bodies held to the floor by Coulomb friction, moving obstacles as
// kinematic bodies that follow their scripted route.
//
// Floor friction: an object pressing on the floor with its weight m g, evenly over its
// outline, resists sliding with at most F = mu m g and turning with at most T = mu m g r,
// r the mean distance of its outline from its centre ((2/3) R for a disc). Sliding at v
// and turning at w share that friction as on an ellipse (the usual model of a pushed
// object's floor friction): with c = T / F and s = |(v, c w)|, the floor takes F |v| / s
// of force and T c |w| / s of torque. So a push off the centre line always turns the
// object a little, and one far off it turns it about its far edge. At rest both hold
// fully. The engine applies this as a friction joint to the floor, inside its contact
// solver, so an object pushed into a wall is held by both, and a slide ends where
// momentum and friction say: a box let go at v stops after v^2 / (2 mu g).
//
// Resting objects sleep in the engine and cost a step nothing until something touches them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/ContactMotion.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/RigidWorld.hpp"
#include "sim/physics/WorldObject.hpp"

namespace tessik::sim {

// Friction between an object and what pushes it (the robot, a wall, another object); the
// lower of the two sides' counts, as for the robot at a wall.
inline constexpr float kObjectSurfaceFriction = 0.3f;

// Contact tags of objects, apart from the walls' (0 and up): object i is -1 - i.
constexpr std::int32_t objectTag(std::size_t index) { return -1 - static_cast<std::int32_t>(index); }
constexpr bool isObjectTag(std::int32_t tag) { return tag < 0; }
constexpr std::size_t objectOfTag(std::int32_t tag) { return static_cast<std::size_t>(-1 - tag); }

// The mean distance (cm) of a shape's outline from its centre, for the friction torque.
float meanRadius(const WorldObject& object);

class ObjectBodies : public WorldExtras {
public:
    // What the next calls work on: the objects, their states (where a new body is placed,
    // and where read() writes) and the simulated time at the start of the coming move.
    void use(const std::vector<WorldObject>& objects, std::vector<ObjectState>& states, double time);

    void built(RigidWorld& world) override;
    void substep(RigidWorld& world, float seconds) override;

    // The states after a move: poses, velocities, whether each rests, tracks.
    void read(const RigidWorld& world);
    // The objects the last move may have changed, in no order: those awake at some internal
    // step of it, and the moving obstacles. read() wrote only these; every other object
    // slept through the move where it was, and its state is as before.
    const std::vector<std::size_t>& stirred() const { return stirredObjects; }

private:
    // The floor friction of free object `index`, awake, shared between sliding and turning.
    void shareFriction(RigidWorld& world, std::size_t index) const;
    // Whether object `index` touches another object now.
    bool touchesObject(const RigidWorld& world, std::size_t index);
    // Finds the objects awake now (into `awake`), and counts them among the stirred.
    void findAwake(const RigidWorld& world);
    void stir(std::size_t index);

    const std::vector<WorldObject>* objects = nullptr;
    std::vector<ObjectState>* states = nullptr;
    double clock = 0.0;  // simulated s, the movers' time
    std::vector<BodyId> bodies;  // by object
    std::vector<float> radii;    // meanRadius of each object, worked out once
    std::vector<std::size_t> movers;  // the moving obstacles
    bool stacked = false;        // whether the engine takes a stack's solver passes
    // A sleeping body stays where it is until the engine wakes it, and one it wakes stays
    // awake to the end of that internal step, so the objects awake at the start of some
    // internal step of a move, or at its end, are all the move can have changed.
    std::vector<std::size_t> stirredObjects;
    std::vector<char> isStirred;     // by object
    std::vector<std::size_t> awake;  // scratch
    std::vector<Touch> scratch;
};

}  // namespace tessik::sim

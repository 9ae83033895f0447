#pragma once
// Rigid bodies in the plane, seen from above, moved by a 2-D physics engine: contact
// manifolds, friction, and continuous collision (a fast body does not pass through a
// thin one). The engine stays behind this interface: no type of it appears here, so the
// simulator's services, bindings and Python never see it.
//
// Units: cm, rad, s; masses in kg (a density is kg per cm^2 of outline). A body has an
// origin (what pose() and setPose() describe) and shapes fixed to it in its own frame.
//
// Contacts act between the shapes' skins, and the engine keeps touching skins
// overlapping by about half of kSkin. A Padded shape has a skin kSkin thick round its
// outline (walls; segments always), an Exact one none (moving bodies, sharp-cornered as
// given). So an Exact body comes to rest kSkin / 2 off a Padded one, never in it; two
// Exact bodies rest kSkin / 2 into each other.
//
// Runs repeat bit for bit: the same calls in the same order give the same results.
// Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessik::sim {

// The engine's contact skin round a Padded shape, cm.
inline constexpr float kSkin = 0.01f;

enum class BodyKind : std::uint8_t {
    Static,     // never moves (walls, the arena)
    Kinematic,  // moves at the velocity it is given, pushed by nothing
    Dynamic,    // moves at its velocity as contacts allow
};

enum class Edge : std::uint8_t { Exact, Padded };

struct BodyPose {
    float x = 0.0f;  // cm, the body's origin in the world
    float y = 0.0f;
    float angle = 0.0f;  // rad, counter-clockwise; not wrapped
};

struct BodyVelocity {
    float x = 0.0f;  // cm/s, of the body's origin
    float y = 0.0f;
    float angular = 0.0f;  // rad/s
};

struct Material {
    float friction = 0.3f;  // coefficient; a contact takes the lower of its two bodies'
    float density = 0.01f;  // kg/cm^2 (a Dynamic body's mass and inertia come from it)
};

using BodyId = std::uint32_t;

// Where one body touches another now.
struct Touch {
    BodyId other = 0;
    std::int32_t tag = 0;  // the touched shape's tag
    float x = 0.0f;  // world cm, the middle of the touching points
    float y = 0.0f;
    float normalX = 0.0f;  // unit, from the other body toward this one
    float normalY = 0.0f;
};

class RigidWorld {
public:
    RigidWorld();
    ~RigidWorld();
    RigidWorld(RigidWorld&&) noexcept;
    RigidWorld& operator=(RigidWorld&&) noexcept;
    RigidWorld(const RigidWorld&) = delete;
    RigidWorld& operator=(const RigidWorld&) = delete;

    // A body without shapes yet; ids are never reused.
    BodyId addBody(BodyKind kind, const BodyPose& at);
    // Shapes carry a caller's tag, which touches() reports: many walls can be the shapes
    // of one static body, told apart by their tags, at no cost per step for each.
    // A rectangle with centre (cx, cy) and `angle` in the body's frame.
    void addBox(BodyId body, float cx, float cy, float angle, float halfLength, float halfWidth, Edge edge,
                const Material& material, std::int32_t tag = 0);
    // A disc about (cx, cy) in the body's frame.
    void addCircle(BodyId body, float cx, float cy, float radius, const Material& material, std::int32_t tag = 0);
    // A segment of no thickness between two points of the body's frame (its skin outside).
    void addSegment(BodyId body, float x1, float y1, float x2, float y2, const Material& material,
                    std::int32_t tag = 0);
    // The sides of a polygon, corners (x, y) in the body's frame counter-clockwise, that
    // stop bodies only from inside: an arena a body cannot leave, and that pushes one put
    // down across it back in. Side i (from corner i) carries tag firstTag + i.
    void addBoundary(BodyId body, const std::vector<BodyPose>& corners, const Material& material,
                     std::int32_t firstTag);
    // Drops the body's shapes (it keeps its place and velocity).
    void clearShapes(BodyId body);
    void removeBody(BodyId body);
    bool has(BodyId body) const;

    void setPose(BodyId body, const BodyPose& pose);
    BodyPose pose(BodyId body) const;
    void setVelocity(BodyId body, const BodyVelocity& velocity);
    BodyVelocity velocity(BodyId body) const;
    void setFriction(BodyId body, float friction);
    // Drives the body toward `target` (the velocity of its point `anchor`, given in the
    // body's frame, and its turn) with at most `force` (kg cm/s^2, any way, at the anchor)
    // and `torque` (kg cm^2/s^2), as wheels with that much grip on the floor do at their
    // axle: where a contact resists more, the body yields. Until clearDrive.
    void setDrive(BodyId body, const BodyVelocity& target, float force, float torque, const BodyPose& anchor = {});
    void clearDrive(BodyId body);
    float mass(BodyId body) const;  // kg, of a Dynamic body with shapes

    // Friction against the floor under `body`: its velocity relative to the floor loses at
    // most `force` (kg cm/s^2) and its turn at most `torque` (kg cm^2/s^2) of push per second,
    // so it slides to a stop and stays until something pushes harder (Coulomb friction).
    // A second call for the body changes its limits.
    void setFloorFriction(BodyId body, float force, float torque);
    // Whether a Dynamic body's way through a step is swept against the other moving
    // bodies too, as it always is against static ones, so a fast one never ends a step
    // deep inside a slower one it ran into (off at first: it costs a sweep per pair).
    void setSweptAgainstMoving(BodyId body, bool swept);
    // Whether bodies that have rested a while sleep, costing a step nothing until
    // something touches them (off at first).
    void allowSleeping(bool allow);
    bool awake(BodyId body) const;
    // The positions in `bodies` of those awake, ascending, into `awake` (cleared first):
    // awake() of each in one pass, for the many bodies most of which sleep.
    void awakeAmong(const std::vector<BodyId>& bodies, std::vector<std::size_t>& awake) const;
    // Passes of the engine's contact solver in a step: more settle a stack of bodies
    // (the robot pushing objects into one another) with less overlap, at more cost.
    void setSolverPasses(int velocity, int position);

    // Advances every body by `seconds` (> 0).
    void step(float seconds);

    // The bodies that touch `body` now (their skins meet), into `touches` (cleared first).
    void touches(BodyId body, std::vector<Touch>& touches) const;

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
};

}  // namespace tessik::sim

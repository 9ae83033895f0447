#pragma once
// How the robot moves where a wall is near: as a rigid body against rigid walls.
//
// A step whose footprint keeps clear of every wall (sweepClear) moves exactly as the
// wheels say. Any other step is handed to a rigid-body world (RigidWorld): the walls
// and the arena are static shapes there, the robot a body with its footprint, driven at
// the velocity its wheels command. Every internal step the body is set to that velocity
// (forward and sideways along its current heading, and the wheels' turn); the engine
// then takes from it whatever runs into a wall, and friction at the wall (the robot's
// `wallFriction`) takes some of the slide along it. What is left moves the robot: it
// slides along a wall, pivots about a touching corner, or is held. Its heading changes
// only by what the wheels and the contacts make.
//
// The internal step is fixed at kInternalStep (a call's dt is cut into equal steps no
// longer than that), so a program gives the same result with any control-loop period;
// a fast robot takes more of them, never moving more than kMaxSubstepTravel in one. Up
// to kMaxSubsteps of them a call: a robot that would need more (spinning thousands of
// times a second) is moved by the share of its wheels' velocity that they can carry.

#include <cstdint>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/RigidWorld.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace tessik::sim {

inline constexpr float kInternalStep = 0.01f;       // s
inline constexpr float kMaxSubstepTravel = 1.0f;    // cm, of any point of the footprint
inline constexpr int kMaxSubsteps = 2000;           // per call, however long its dt
inline constexpr float kGravity = 981.0f;           // cm/s^2
// How far, in cm, a step's footprint must keep from every wall to move freely.
inline constexpr float kClearance = 0.05f;
// Coefficient of friction between the wheels and the floor: the most the wheels push
// (or hold the robot against a push) is this share of its weight.
inline constexpr float kFloorGrip = 1.0f;

// The robot's velocity from its wheels: cm/s forward and to the left of its heading,
// and rad/s counter-clockwise.
struct DriveVelocity {
    float forward = 0.0f;
    float lateral = 0.0f;
    float yaw = 0.0f;
};

// A start of contact within a call: which wall (as WallContact::wall), where, and when.
struct ContactStart {
    int wall = 0;
    float x = 0.0f;  // world cm
    float y = 0.0f;
    float after = 0.0f;  // s into the call
};

// Where a move ends, and how far the body turned on the way (rad, not wrapped).
struct MoveResult {
    SimPose pose;
    float turn = 0.0f;
};

// Whether the footprint, moved from `from` to `to` (turning evenly on the way), keeps
// more than kClearance from every wall. `near` is scratch space.
bool sweepClear(const SimPose& from, const SimPose& to, const DriveConfig& robot, const WallGeometry& walls,
                std::vector<std::uint32_t>& near);

// Bodies of the rigid world besides the walls and the robot: made with the world, and
// told of every internal step before the engine takes it.
class WorldExtras {
public:
    virtual void built(RigidWorld& world) = 0;
    virtual void substep(RigidWorld& world, float seconds) = 0;

protected:
    ~WorldExtras() = default;
};

class ContactMotion {
public:
    // Forgets the walls: the next move takes them in anew (a new world).
    void reset();

    // Moves the robot from `from` for `dt` s (> 0) at the velocity `wheels` command among the walls of
    // `world`, prepared as `walls` (the same at every call until reset). `touching` says whether it
    // touched a wall at the start; every start of contact on the way goes into `starts`
    // (cleared first).
    MoveResult move(const SimPose& from, const DriveVelocity& wheels, float dt, const DriveConfig& robot,
                       const SimWorld& world, const WallGeometry& walls, bool touching,
                       std::vector<ContactStart>& starts, WorldExtras* extras = nullptr);

    // The rigid-body world, for bodies other than the walls and the robot.
    RigidWorld& world() { return rigid; }
    BodyId robotBody() const { return robot; }

private:
    void build(const SimWorld& world, const WallGeometry& walls, WorldExtras* extras);
    void fit(const DriveConfig& config);
    // The body's pose for the robot's pose, and back; the velocity of the body's centre,
    // and of the pose point, for the wheels' velocity.
    BodyPose bodyAt(const SimPose& pose) const;
    SimPose poseOf(const BodyPose& body) const;
    BodyVelocity bodyVelocity(const DriveVelocity& velocity, float heading) const;
    static BodyVelocity poseVelocity(const DriveVelocity& velocity, float heading);
    // Puts the robot back out of any wall it ended the internal step from `before` more
    // than kPushOutFrom inside, or back at `before`; returns how deep it is left.
    float keepOut(const BodyPose& before, const DriveConfig& config, const WallGeometry& walls, float startDepth);

    bool built = false;
    RigidWorld rigid;
    BodyId wallBody = 0;
    BodyId robot = 0;
    // What the robot's body was made from, to make it again when the robot changes.
    float madeLength = -1.0f;
    float madeWidth = -1.0f;
    float madePivotX = 0.0f;
    float madePivotY = 0.0f;
    float madeFriction = -1.0f;
    // Where the footprint's centre, the body's origin, lies from the pose point (robot frame, cm).
    float centreX = 0.0f;
    float centreY = 0.0f;
    // The pose the last move left the body at: the body is placed anew only when the
    // robot was moved some other way since.
    SimPose left{};
    bool leftValid = false;
    std::vector<Touch> scratch;
    std::vector<std::uint32_t> near;
};

}  // namespace tessik::sim

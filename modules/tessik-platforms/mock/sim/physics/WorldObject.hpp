#pragma once
// Things in the world besides walls: boxes and cylinders that rest on the floor and slide
// when pushed, and moving obstacles that follow a scripted path whatever is in their way.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/physics/SimPose.hpp"

namespace tessik::sim {

// Any value other than Cylinder behaves as Box.
enum class ObjectShape : std::uint8_t { Box = 0, Cylinder = 1 };

struct PathPoint {
    float x = 0.0f;  // cm
    float y = 0.0f;
};

struct WorldObject {
    ObjectShape shape = ObjectShape::Box;
    std::string name{};  // the user's label, for contacts and read-outs
    SimPose start{};     // the object's centre and heading at the start
    float length = 10.0f;  // cm along its heading (Box)
    float width = 10.0f;   // cm across its heading (Box); the diameter of a Cylinder
    float mass = 0.2f;     // kg
    // Coulomb friction coefficient against the floor: a sliding object slows at
    // friction * g, and a push smaller than friction * mass * g does not move it.
    float friction = 0.4f;
    // A moving obstacle: from its start it goes in straight lines through these points
    // and back to its start, round and round, at `speed`; nothing pushes it off its path
    // and its heading stays. Empty: an object that moves only when pushed.
    std::vector<PathPoint> path{};
    float speed = 10.0f;  // cm/s along the path

    bool moving() const { return !path.empty(); }
};

// A moving obstacle's place after `time` seconds on its path; its start pose when it has
// no path or a speed of 0.
SimPose scriptedPose(const WorldObject& object, double time);

}  // namespace tessik::sim

#pragma once
// The simulated world: an optional rectangular arena, a list of walls and floor lines,
// the objects on its floor, and the wall segments that motion and distance sensors test against.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/WorldObject.hpp"

namespace tessik::sim {

enum class ShapeKind : std::uint8_t {
    Line = 0,  // a line on the floor, seen only by line sensors
    Wall = 1,  // an obstacle
};

// A straight shape between two end points; any kind other than Line or Wall is ignored.
struct WorldShape {
    ShapeKind kind = ShapeKind::Wall;
    float x1 = 0.0f;  // cm
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    float thickness = 0.0f;  // full width across the centre line, cm; negative counts as 0
};

struct SimWorld {
    float width = 0.0f;   // cm along x; with height > 0 the arena (0,0)-(width,height) is walled in
    float height = 0.0f;  // cm along y
    std::vector<WorldShape> shapes;
    std::vector<WorldObject> objects{};  // boxes, cylinders and moving obstacles
};

// Every wall as zero-thickness segments, in shape order: a thin wall as itself, a
// thick one as the four sides of its rectangle, then the arena border.
std::vector<WorldShape> collisionSegments(const SimWorld& world);

// The object's outline at `at` as walls, onto `shapes`: a box as one thick wall along its
// length, as wide as it is; a cylinder as the sides of a polygon within 0.02 cm of its
// circle. Returns how many it added.
std::size_t appendOutline(const WorldObject& object, const SimPose& at, std::vector<WorldShape>& shapes);

}  // namespace tessik::sim

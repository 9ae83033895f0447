/*
 * Flattens the world into plain wall segments. One function turns the walls and arena border into
 * zero-thickness segments; the other appends an object's outline to a shape list as Wall shapes.
 * Since an outline is made of ordinary walls, a list holding one can go through the same
 * flattening, where a box's width becomes the wall thickness.
 */
#include "sim/physics/World.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessik::sim {

namespace {

// A cylinder's outline is a polygon within this much (cm) of its circle.
constexpr float kRoundness = 0.02f;

WorldShape wallSegment(float x1, float y1, float x2, float y2) { return {ShapeKind::Wall, x1, y1, x2, y2, 0.0f}; }

}  // namespace

std::vector<WorldShape> collisionSegments(const SimWorld& world) {
    std::vector<WorldShape> segments;
    for (const WorldShape& shape : world.shapes) {
        if (shape.kind != ShapeKind::Wall) {
            continue;
        }
        const float thickness = std::max(shape.thickness, 0.0f);
        const float dx = shape.x2 - shape.x1;
        const float dy = shape.y2 - shape.y1;
        const float length = std::hypot(dx, dy);
        // Too short a wall has no usable direction, and dividing by its length would break the
        // offsets below, so it stays one segment whatever its thickness.
        if (thickness < 0.01f || length <= 1e-6f) {
            segments.push_back(wallSegment(shape.x1, shape.y1, shape.x2, shape.y2));
            continue;
        }
        // Half-thickness offset across the centre line.
        const float nx = -dy / length * (thickness * 0.5f);
        const float ny = dx / length * (thickness * 0.5f);
        // The four sides form a closed loop: (0,0)-(10,0) with thickness 2 gives (0,1)-(10,1), the
        // end at x = 10, (10,-1)-(0,-1), then the end at x = 0.
        segments.push_back(wallSegment(shape.x1 + nx, shape.y1 + ny, shape.x2 + nx, shape.y2 + ny));
        segments.push_back(wallSegment(shape.x2 + nx, shape.y2 + ny, shape.x2 - nx, shape.y2 - ny));
        segments.push_back(wallSegment(shape.x2 - nx, shape.y2 - ny, shape.x1 - nx, shape.y1 - ny));
        segments.push_back(wallSegment(shape.x1 - nx, shape.y1 - ny, shape.x1 + nx, shape.y1 + ny));
    }
    if (world.width > 0.0f && world.height > 0.0f) {
        const float w = world.width;
        const float h = world.height;
        segments.push_back(wallSegment(0.0f, 0.0f, w, 0.0f));
        segments.push_back(wallSegment(w, 0.0f, w, h));
        segments.push_back(wallSegment(w, h, 0.0f, h));
        segments.push_back(wallSegment(0.0f, h, 0.0f, 0.0f));
    }
    return segments;
}

std::size_t appendOutline(const WorldObject& object, const SimPose& at, std::vector<WorldShape>& shapes) {
    const float c = std::cos(at.heading);
    const float s = std::sin(at.heading);
    if (object.shape != ObjectShape::Cylinder) {
        const float h = object.length * 0.5f;
        shapes.push_back({ShapeKind::Wall, at.x - c * h, at.y - s * h, at.x + c * h, at.y + s * h, object.width});
        return 1;
    }
    const float radius = object.width * 0.5f;
    // A side spanning angle 2t strays radius * (1 - cos t) from the circle, which gives t and pi /
    // t sides: radius 5 needs 36. The inner max keeps acos in range for tiny radii, which end up
    // with 12 sides.
    const float sides = std::clamp(
        std::ceil(std::numbers::pi_v<float> / std::acos(std::max(1.0f - kRoundness / radius, 0.0f))), 12.0f, 128.0f);
    const auto count = static_cast<int>(sides);
    for (int k = 0; k < count; ++k) {
        const float a = at.heading + 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / sides;
        // Same expression as the next side's first angle, so neighbouring sides share their corner
        // exactly.
        const float b = at.heading + 2.0f * std::numbers::pi_v<float> * static_cast<float>(k + 1) / sides;
        shapes.push_back({ShapeKind::Wall, at.x + radius * std::cos(a), at.y + radius * std::sin(a),
                          at.x + radius * std::cos(b), at.y + radius * std::sin(b), 0.0f});
    }
    return static_cast<std::size_t>(count);
}

}  // namespace tessik::sim

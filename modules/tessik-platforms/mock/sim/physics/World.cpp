#include "sim/physics/World.hpp"

#include <algorithm>
#include <cmath>

namespace tessik::sim {

namespace {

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
        if (thickness < 0.01f || length <= 1e-6f) {
            segments.push_back(wallSegment(shape.x1, shape.y1, shape.x2, shape.y2));
            continue;
        }
        // Half-thickness offset across the centre line.
        const float nx = -dy / length * (thickness * 0.5f);
        const float ny = dx / length * (thickness * 0.5f);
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

}  // namespace tessik::sim

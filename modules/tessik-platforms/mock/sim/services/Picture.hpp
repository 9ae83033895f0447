#pragma once
// What a picture of a simulation shows, as plain marks in world coordinates (cm, y up):
// the arena, the floor lines, the walls, the trail, and the robot's footprint and
// sensors at its pose. Writers (SVG here, PNG in the bindings) only draw the marks.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"

namespace tessik::sim {

struct Point {
    float x = 0.0f;  // cm
    float y = 0.0f;
};

enum class MarkKind : std::uint8_t {
    Polygon,   // closed outline through `points`
    Polyline,  // open line through `points`
    Circle,    // centre `points[0]`, `radius`
};

struct Mark {
    MarkKind kind = MarkKind::Polyline;
    std::string role;  // what it shows: arena, grid, line, wall, trail, start, footprint, heading, sensor, ray, bumper
    std::vector<Point> points;
    float radius = 0.0f;        // cm, circles
    std::string fill = "none";  // a colour, or none
    std::string stroke = "none";
    float strokeWidth = 0.0f;  // cm
    float opacity = 1.0f;
    bool dashed = false;
    bool rounded = false;  // round line caps and joins
};

struct Picture {
    // The part of the world shown, cm.
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    std::string caption;
    std::vector<Mark> marks;  // in drawing order, later ones on top
};

// Pictures with longer trails draw every n-th pose (and always the last), so files stay small.
inline constexpr std::size_t kMaxTrailPoints = 4000;

// `steps`: how many steps the trail stands for (it may hold fewer poses), for the caption.
Picture buildPicture(const DriveConfig& config, const std::vector<SimPose>& trail, const SimPose& pose,
                     std::uint64_t steps);
inline Picture buildPicture(const DriveConfig& config, const std::vector<SimPose>& trail, const SimPose& pose) {
    return buildPicture(config, trail, pose, trail.size());
}

}  // namespace tessik::sim

#pragma once
// What a picture of a simulation shows, as plain marks in world coordinates (cm, y up):
// the arena with a grid, axes in cm and a scale bar, the floor lines, the walls, the
// objects with the paths they took (and a moving obstacle's route), the trail coloured by time, the wall contacts, the robot's footprint and sensors at its
// pose, and the start marker on top. Writers (SVG here, PNG in the bindings) only draw
// the marks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/ObjectState.hpp"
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
    Text,      // `text` with its baseline at `points[0]`, upright whatever way y points
};

enum class TextAnchor : std::uint8_t { Start, Middle, End };

struct Mark {
    MarkKind kind = MarkKind::Polyline;
    // What it shows: arena, grid, line, wall, route, object-path, object, trail, contact, footprint, heading, pose,
    // sensor, ray, bumper, start, axis, scale, legend.
    std::string role;
    std::vector<Point> points;
    float radius = 0.0f;        // cm, circles
    std::string fill = "none";  // a colour, or none; the colour of a text
    std::string stroke = "none";
    float strokeWidth = 0.0f;  // cm
    float opacity = 1.0f;
    bool dashed = false;
    bool rounded = false;  // round line caps and joins
    std::string text;      // texts
    float fontSize = 0.0f;  // cm, texts
    TextAnchor anchor = TextAnchor::Start;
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

// Pictures with longer trails draw every n-th pose (and always the last), so files stay
// small and a picture of a long run costs what one of a short run does.
inline constexpr std::size_t kMaxTrailPoints = 4000;
// Likewise for the contact marks.
inline constexpr std::size_t kMaxContactMarks = 500;
// Colour steps along the trail, from its first pose to its last.
inline constexpr std::size_t kTrailBands = 32;

// Every n-th element of `items` and always the last, at most about `most` of them.
template <typename T>
std::vector<T> thinned(const std::vector<T>& items, std::size_t most) {
    const std::size_t stride = items.size() / std::max<std::size_t>(most, 1) + 1;
    std::vector<T> kept;
    kept.reserve(items.size() / stride + 2);
    for (std::size_t i = 0; i < items.size(); i += stride) {
        kept.push_back(items[i]);
    }
    if (!items.empty() && (items.size() - 1) % stride != 0) {
        kept.push_back(items.back());
    }
    return kept;
}

// What a picture is made of besides the robot's description.
struct PictureRun {
    std::vector<SimPose> trail;   // oldest first; drawn from the start pose on
    std::size_t steps = 0;        // poses of the whole trail when `trail` is a thinned copy of it
    SimPose pose;                 // where the robot is now
    std::vector<Point> contacts;  // where the robot touched a wall
    double seconds = -1.0;        // simulated time the trail covers; negative when unknown
    std::vector<ObjectState> objects{};  // as the simulator has them, in world.objects order
};

// Coordinates that are not finite or lie beyond 1e30 cm (a runaway robot) are left out;
// everything else is drawn, with a bounded number of marks and bounded work.
Picture buildPicture(const DriveConfig& config, const PictureRun& run);

}  // namespace tessik::sim

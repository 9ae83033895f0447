#include "sim/services/Picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "sim/physics/Bumper.hpp"
#include "sim/physics/Footprint.hpp"
#include "sim/physics/Sensors.hpp"
#include "sim/physics/World.hpp"
#include "sim/services/RobotParts.hpp"

namespace tessik::sim {

namespace {

constexpr const char* kFloor = "#f6f3ec";
constexpr const char* kGrid = "#e4ddcf";
constexpr const char* kBorder = "#555555";
constexpr const char* kTape = "#222222";
constexpr const char* kWallFill = "#a1887f";
constexpr const char* kWallEdge = "#5d4037";
constexpr const char* kTrail = "#1f77b4";
constexpr const char* kStart = "#2ca02c";
constexpr const char* kBody = "#ff7f0e";
constexpr const char* kBodyEdge = "#c0392b";
constexpr const char* kSensor = "#d62728";

constexpr float kMinLineHalfWidth = 0.75f;  // the line sensors' own floor
constexpr float kThinWallWidth = 1.0f;      // cm drawn for a wall of no thickness

Mark polyline(std::string role, std::vector<Point> points, const char* colour, float width) {
    Mark mark{MarkKind::Polyline, std::move(role), std::move(points)};
    mark.stroke = colour;
    mark.strokeWidth = width;
    return mark;
}

Mark polygon(std::string role, std::vector<Point> points, const char* fill, const char* edge, float width) {
    Mark mark{MarkKind::Polygon, std::move(role), std::move(points)};
    mark.fill = fill;
    mark.stroke = edge;
    mark.strokeWidth = width;
    return mark;
}

Mark circle(std::string role, Point centre, float radius, const char* fill, const char* edge, float width) {
    Mark mark{MarkKind::Circle, std::move(role), {centre}};
    mark.radius = radius;
    mark.fill = fill;
    mark.stroke = edge;
    mark.strokeWidth = width;
    return mark;
}

void addFloorLine(Picture& picture, const WorldShape& line) {
    // The sensors see a line as everything within half its width of the centre segment:
    // a stroke with round ends draws exactly that.
    Mark mark = polyline("line", {{line.x1, line.y1}, {line.x2, line.y2}}, kTape,
                         2.0f * std::max(line.thickness * 0.5f, kMinLineHalfWidth));
    mark.rounded = true;
    picture.marks.push_back(std::move(mark));
}

void addWall(Picture& picture, const WorldShape& wall) {
    const float dx = wall.x2 - wall.x1;
    const float dy = wall.y2 - wall.y1;
    const float length = std::hypot(dx, dy);
    if (wall.thickness < 0.01f || length <= 1e-6f) {
        picture.marks.push_back(polyline("wall", {{wall.x1, wall.y1}, {wall.x2, wall.y2}}, kWallEdge, kThinWallWidth));
        return;
    }
    const float nx = -dy / length * wall.thickness * 0.5f;
    const float ny = dx / length * wall.thickness * 0.5f;
    picture.marks.push_back(polygon("wall",
                                    {{wall.x1 + nx, wall.y1 + ny},
                                     {wall.x2 + nx, wall.y2 + ny},
                                     {wall.x2 - nx, wall.y2 - ny},
                                     {wall.x1 - nx, wall.y1 - ny}},
                                    kWallFill, kWallEdge, 0.3f));
}

std::vector<Point> trailPoints(const SimPose& start, const std::vector<SimPose>& trail) {
    const std::size_t stride = trail.size() / kMaxTrailPoints + 1;
    std::vector<Point> points{{start.x, start.y}};
    for (std::size_t i = 0; i < trail.size(); i += stride) {
        points.push_back({trail[i].x, trail[i].y});
    }
    if (!trail.empty() && (trail.size() - 1) % stride != 0) {
        points.push_back({trail.back().x, trail.back().y});
    }
    return points;
}

void addRobot(Picture& picture, const DriveConfig& config, const SimPose& pose) {
    const FootprintBox box = footprintBox(pose, config);
    auto corner = [&box](float along, float across) {
        return Point{box.centerX + box.forwardX * along + box.leftX * across,
                     box.centerY + box.forwardY * along + box.leftY * across};
    };
    const float l = box.halfLength;
    const float w = box.halfWidth;
    Mark body = polygon("footprint", {corner(l, w), corner(-l, w), corner(-l, -w), corner(l, -w)}, kBody, kBodyEdge, 0.6f);
    body.opacity = 0.6f;
    picture.marks.push_back(std::move(body));
    picture.marks.push_back(
        polyline("heading", {{pose.x, pose.y}, corner(l, 0.0f)}, kBodyEdge, 0.6f));
    picture.marks.push_back(circle("pose", {pose.x, pose.y}, 1.0f, kBodyEdge, "none", 0.0f));

    const std::vector<WorldShape> segments = collisionSegments(config.world);
    for (const auto& [port, mount] : config.sensors) {
        const SimPose spot = composePose(pose, mount.mountX - config.pivotX, mount.mountY - config.pivotY, 0.0f);
        if (mount.kind == SensorKind::DistanceSensor) {
            const float direction = mount.mountAngle + pose.heading;
            const float reach = castRay(spot.x, spot.y, direction, mount.range, segments);
            Mark ray = polyline("ray",
                                {{spot.x, spot.y},
                                 {spot.x + std::cos(direction) * reach, spot.y + std::sin(direction) * reach}},
                                kSensor, 0.4f);
            ray.dashed = true;
            picture.marks.push_back(std::move(ray));
            picture.marks.push_back(circle("sensor", {spot.x, spot.y}, 1.2f, kSensor, "none", 0.0f));
        } else if (mount.kind == SensorKind::LineSensor) {
            // Filled while the sensor sees the line.
            const char* fill = isOnLine(config.world, spot.x, spot.y) ? kSensor : "#ffffff";
            picture.marks.push_back(circle("sensor", {spot.x, spot.y}, 1.2f, fill, kSensor, 0.4f));
        }
    }
    for (const BumpPlacement& placed : bumpPlacements(config)) {  // by port, so pictures repeat
        const OutlineStretch stretch = bumperStretch(config, placed.mount);
        const SimPose from = composePose(pose, stretch.x1, stretch.y1, 0.0f);
        const SimPose to = composePose(pose, stretch.x2, stretch.y2, 0.0f);
        Mark bumper = polyline("bumper", {{from.x, from.y}, {to.x, to.y}}, kSensor, 1.2f);
        bumper.rounded = true;
        picture.marks.push_back(std::move(bumper));
    }
}

// The arena when there is one, otherwise everything drawn, with a margin.
void frame(Picture& picture, const SimWorld& world) {
    float minX = std::numeric_limits<float>::max();
    float minY = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX;
    auto include = [&](float x, float y, float reach) {
        minX = std::min(minX, x - reach);
        minY = std::min(minY, y - reach);
        maxX = std::max(maxX, x + reach);
        maxY = std::max(maxY, y + reach);
    };
    if (world.width > 0.0f && world.height > 0.0f) {
        include(0.0f, 0.0f, 0.0f);
        include(world.width, world.height, 0.0f);
    }
    for (const Mark& mark : picture.marks) {
        for (const Point& p : mark.points) {
            include(p.x, p.y, mark.radius + mark.strokeWidth * 0.5f);
        }
    }
    // At least 40 cm across, so a robot that never moved still gets a readable picture.
    const float grow = std::max({0.0f, 40.0f - (maxX - minX), 40.0f - (maxY - minY)}) * 0.5f;
    const float margin = 0.04f * std::max(maxX - minX, maxY - minY) + 2.0f + grow;
    picture.minX = minX - margin;
    picture.minY = minY - margin;
    picture.maxX = maxX + margin;
    picture.maxY = maxY + margin;
}

// Light lines every 10 cm (50 cm in large worlds) under everything else, over the arena
// when there is one and over the whole frame otherwise.
void addGrid(Picture& picture, const SimWorld& world) {
    const bool arena = world.width > 0.0f && world.height > 0.0f;
    const float x0 = arena ? 0.0f : picture.minX;
    const float y0 = arena ? 0.0f : picture.minY;
    const float x1 = arena ? world.width : picture.maxX;
    const float y1 = arena ? world.height : picture.maxY;
    const float spacing = std::max(x1 - x0, y1 - y0) > 500.0f ? 50.0f : 10.0f;
    std::vector<Mark> grid;
    // Inside the edges only, which the arena border already draws.
    auto inside = [spacing](float from, float to, auto&& add) {
        for (float at = (std::floor(from / spacing) + 1.0f) * spacing; at < to - 1e-3f; at += spacing) {
            add(at);
        }
    };
    inside(x0, x1, [&](float x) { grid.push_back(polyline("grid", {{x, y0}, {x, y1}}, kGrid, 0.15f)); });
    inside(y0, y1, [&](float y) { grid.push_back(polyline("grid", {{x0, y}, {x1, y}}, kGrid, 0.15f)); });
    picture.marks.insert(picture.marks.begin() + (arena ? 1 : 0), grid.begin(), grid.end());
}

}  // namespace

Picture buildPicture(const DriveConfig& config, const std::vector<SimPose>& trail, const SimPose& pose,
                     std::uint64_t steps) {
    Picture picture;
    const SimWorld& world = config.world;
    if (world.width > 0.0f && world.height > 0.0f) {
        picture.marks.push_back(polygon("arena", {{0, 0}, {world.width, 0}, {world.width, world.height}, {0, world.height}},
                                        kFloor, kBorder, kThinWallWidth));
    }
    for (const WorldShape& shape : world.shapes) {
        if (shape.kind == ShapeKind::Line) {
            addFloorLine(picture, shape);
        }
    }
    for (const WorldShape& shape : world.shapes) {
        if (shape.kind == ShapeKind::Wall) {
            addWall(picture, shape);
        }
    }
    const SimPose start = config.startPoses.empty() ? SimPose{} : config.startPoses.front().pose;
    Mark path = polyline("trail", trailPoints(start, trail), kTrail, 0.8f);
    path.rounded = true;
    picture.marks.push_back(std::move(path));
    picture.marks.push_back(circle("start", {start.x, start.y}, 2.0f, kStart, "none", 0.0f));
    addRobot(picture, config, pose);
    frame(picture, world);
    addGrid(picture, world);
    picture.caption = fmt::format("{}: {} steps, now at x {:.1f} cm, y {:.1f} cm, heading {:.0f} deg", config.name,
                                  steps, pose.x, pose.y, pose.heading * 180.0f / std::numbers::pi_v<float>);
    return picture;
}

}  // namespace tessik::sim

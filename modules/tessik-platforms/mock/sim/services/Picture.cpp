/*
 * Turns a robot description and the record of a run into a Picture: a list of marks in world
 * centimetres, the frame that holds them, and a caption. The order of the marks is the drawing
 * order, later ones on top, so buildPicture adds the world first, then the trail, contacts, robot
 * and start, and finally slips the grid in below them. It works in two passes, because strokes and
 * text set in pixels need the size of the plot, and that is only known once the world, trail and
 * contacts have been measured. Values that are not finite, or are absurdly far away, are dropped
 * on the way, so that one runaway pose neither stretches the frame nor reaches a writer.
 */
#include "sim/services/Picture.hpp"

#include <algorithm>
#include <array>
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
constexpr const char* kStart = "#2ca02c";
constexpr const char* kBody = "#ff7f0e";
constexpr const char* kBodyEdge = "#c0392b";
constexpr const char* kSensor = "#d62728";
constexpr const char* kContact = "#e6194b";
constexpr const char* kInk = "#333333";
constexpr const char* kObjectFill = "#4e79a7";
constexpr const char* kObjectEdge = "#2a4a6b";
constexpr const char* kMoverFill = "#9467bd";

constexpr float kMinLineHalfWidth = 0.75f;  // the line sensors' own floor
constexpr float kThinWallWidth = 1.0f;      // cm drawn for a wall of no thickness
constexpr double kMinExtent = 40.0;         // cm: a robot that never moved still gets a readable picture
// Marks are written as floats: far from the origin the plot spans at least this share of
// its distance, so that floats still tell its sides, and about its pixels, apart.
constexpr double kMinExtentPerDistance = 1e-4;
constexpr double kDrawingPixels = 700.0;    // about what the writers give the world, for sizes set in pixels

// The trail's colours, early to late (viridis at even steps).
constexpr std::array<std::array<int, 3>, 6> kTimeRamp{{
    {68, 1, 84}, {65, 68, 135}, {42, 120, 142}, {34, 168, 132}, {122, 209, 81}, {253, 231, 37}}};

// Beyond this a robot has run away; drawing it there would only lose the rest.
constexpr float kFarthest = 1e30f;  // cm

// NaN fails these comparisons and infinity exceeds the limit, so no separate test for either is
// needed.
bool finite(Point p) { return std::fabs(p.x) <= kFarthest && std::fabs(p.y) <= kFarthest; }
bool finite(const SimPose& p) { return finite(Point{p.x, p.y}) && std::isfinite(p.heading); }

std::string timeColour(double fraction) {
    // Spreads the fraction over the five gaps between the six colours. 0.5 becomes 2.5: halfway
    // between entries 2 and 3, which gives (38, 144, 137), written #269089.
    const double at = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(kTimeRamp.size() - 1);
    // Stops one short of the last entry, since low + 1 is read as well. A fraction of 1 then gives
    // low 4 with a mix of 1, which is the last colour exactly.
    const auto low = std::min(static_cast<std::size_t>(at), kTimeRamp.size() - 2);
    const double mix = at - static_cast<double>(low);
    std::array<int, 3> rgb{};
    for (std::size_t c = 0; c < 3; ++c) {
        rgb[c] = static_cast<int>(std::lround(kTimeRamp[low][c] * (1.0 - mix) + kTimeRamp[low + 1][c] * mix));
    }
    return fmt::format("#{:02x}{:02x}{:02x}", rgb[0], rgb[1], rgb[2]);
}

// The common start of every mark. The builders below set just the fields their kind uses and leave
// the others at the defaults of Mark.
Mark shape(MarkKind kind, std::string role, std::vector<Point> points) {
    Mark mark;
    mark.kind = kind;
    mark.role = std::move(role);
    mark.points = std::move(points);
    return mark;
}

Mark polyline(std::string role, std::vector<Point> points, std::string colour, float width) {
    Mark mark = shape(MarkKind::Polyline, std::move(role), std::move(points));
    mark.stroke = std::move(colour);
    mark.strokeWidth = width;
    return mark;
}

Mark polygon(std::string role, std::vector<Point> points, const char* fill, const char* edge, float width) {
    Mark mark = shape(MarkKind::Polygon, std::move(role), std::move(points));
    mark.fill = fill;
    mark.stroke = edge;
    mark.strokeWidth = width;
    return mark;
}

// The centre is the mark's only point, so measuring and the finite test treat a circle like any
// other mark.
Mark circle(std::string role, Point centre, float radius, const char* fill, const char* edge, float width) {
    Mark mark = shape(MarkKind::Circle, std::move(role), {centre});
    mark.radius = radius;
    mark.fill = fill;
    mark.stroke = edge;
    mark.strokeWidth = width;
    return mark;
}

Mark text(std::string role, Point at, std::string words, float size, TextAnchor anchor) {
    Mark mark = shape(MarkKind::Text, std::move(role), {at});
    mark.fill = kInk;
    mark.text = std::move(words);
    mark.fontSize = size;
    mark.anchor = anchor;
    return mark;
}

// A box in world cm, kept in double so that the far-flung coordinates of a runaway
// robot neither overflow nor stall a loop.
struct Box {
    // Starts inside out, with the minimum above the maximum, so the first point included sets all
    // four sides.
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest();
    double maxY = std::numeric_limits<double>::lowest();

    // Looking at x is enough, because include() moves x and y together.
    bool empty() const { return minX > maxX; }
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    // `reach` pads the point on all four sides, for a stroke's half width or the robot's size.
    void include(double x, double y, double reach = 0.0) {
        minX = std::min(minX, x - reach);
        minY = std::min(minY, y - reach);
        maxX = std::max(maxX, x + reach);
        maxY = std::max(maxY, y + reach);
    }
    void grow(double left, double bottom, double right, double top) {
        minX -= left;
        minY -= bottom;
        maxX += right;
        maxY += top;
    }
};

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
    // Without a length there is no direction to set the width off from, and the normal below would
    // divide by zero. Such walls, and those of practically no thickness, become a plain stroke of
    // kThinWallWidth.
    if (wall.thickness < 0.01f || length <= 1e-6f) {
        picture.marks.push_back(polyline("wall", {{wall.x1, wall.y1}, {wall.x2, wall.y2}}, kWallEdge, kThinWallWidth));
        return;
    }
    // The unit normal times half the thickness. For a wall from (0, 0) to (10, 0) of thickness 2
    // it is (0, 1), and the corners are (0, 1), (10, 1), (10, -1) and (0, -1).
    const float nx = -dy / length * wall.thickness * 0.5f;
    const float ny = dx / length * wall.thickness * 0.5f;
    picture.marks.push_back(polygon("wall",
                                    {{wall.x1 + nx, wall.y1 + ny},
                                     {wall.x2 + nx, wall.y2 + ny},
                                     {wall.x2 - nx, wall.y2 - ny},
                                     {wall.x1 - nx, wall.y1 - ny}},
                                    kWallFill, kWallEdge, 0.3f));
}

// A moving obstacle's route, dashed: from its start through its path and back.
void addRoute(Picture& picture, const WorldObject& object) {
    std::vector<Point> points{{object.start.x, object.start.y}};
    for (const PathPoint& p : object.path) {
        points.push_back({p.x, p.y});
    }
    // A polygon rather than a polyline, since its closing side is the way back to the start.
    Mark route = shape(MarkKind::Polygon, "route", std::move(points));
    route.stroke = kMoverFill;
    route.strokeWidth = 0.5f;
    route.dashed = true;
    picture.marks.push_back(std::move(route));
}

// Where an object went, and the object where it is now on top.
void addObject(Picture& picture, const WorldObject& object, const ObjectState& now) {
    std::vector<Point> track;
    for (const SimPose& pose : thinned(now.track.poses(), kMaxTrailPoints)) {
        track.push_back({pose.x, pose.y});
    }
    // The present pose closes the track, so the line ends under the object even if thinning or the
    // recording left that pose out.
    track.push_back({now.pose.x, now.pose.y});
    // An object that stayed put gives one point, or the same point twice; it gets no path.
    if (track.size() > 2 || (track.size() == 2 && (track[0].x != track[1].x || track[0].y != track[1].y))) {
        Mark path = polyline("object-path", std::move(track), kObjectEdge, 0.5f);
        path.rounded = true;
        picture.marks.push_back(std::move(path));
    }
    const char* fill = object.moving() ? kMoverFill : kObjectFill;
    if (object.shape == ObjectShape::Cylinder) {
        Mark body = circle("object", {now.pose.x, now.pose.y}, object.width * 0.5f, fill, kObjectEdge, 0.4f);
        body.opacity = 0.8f;
        picture.marks.push_back(std::move(body));
        // A circle looks the same at any heading, so the rotation below is for boxes only.
        return;
    }
    const float c = std::cos(now.pose.heading);
    const float s = std::sin(now.pose.heading);
    // Turns an offset in the object's own axes, `along` its heading and `across` to the left of
    // it, into world coordinates.
    auto corner = [&](float along, float across) {
        return Point{now.pose.x + c * along - s * across, now.pose.y + s * along + c * across};
    };
    const float l = object.length * 0.5f;
    const float w = object.width * 0.5f;
    Mark body = polygon("object", {corner(l, w), corner(-l, w), corner(-l, -w), corner(l, -w)}, fill, kObjectEdge, 0.4f);
    body.opacity = 0.8f;
    picture.marks.push_back(std::move(body));
}

// The start pose and the finite poses of the trail, thinned.
std::vector<Point> trailPoints(const SimPose& start, const std::vector<SimPose>& trail) {
    std::vector<Point> points;
    if (finite(start)) {
        points.push_back({start.x, start.y});
    }
    // Poses that are not finite are left out, and the points on either side of the gap become
    // neighbours in the line.
    for (const SimPose& pose : thinned(trail, kMaxTrailPoints)) {
        if (finite(pose)) {
            points.push_back({pose.x, pose.y});
        }
    }
    return points;
}

// The trail in kTrailBands pieces of its own colour each, early to late; neighbours share
// an end point, so the line has no gaps.
void addTrail(Picture& picture, const std::vector<Point>& points, float width) {
    if (points.empty()) {
        return;
    }
    // Never more bands than there are gaps between points, so with two or more points each piece
    // has at least two. A single point still makes one band, holding just that point.
    const std::size_t bands = std::min(kTrailBands, std::max<std::size_t>(points.size() - 1, 1));
    for (std::size_t band = 0; band < bands; ++band) {
        // Integer division spreads the points evenly, and each band starts at the index where the
        // one before ended. Eleven points in 4 bands give 0-2, 2-5, 5-7 and 7-10.
        const std::size_t first = (points.size() - 1) * band / bands;
        const std::size_t last = std::max((points.size() - 1) * (band + 1) / bands, first);
        // The + 1 makes the end point part of the piece, as the end of an iterator range is
        // excluded.
        std::vector<Point> piece(points.begin() + static_cast<std::ptrdiff_t>(first),
                                 points.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        // The colour is taken at the middle of the band's share of the points, not of the time.
        Mark mark = polyline("trail", std::move(piece), timeColour((band + 0.5) / static_cast<double>(bands)), width);
        mark.rounded = true;
        picture.marks.push_back(std::move(mark));
    }
}

void addRobot(Picture& picture, const DriveConfig& config, const SimPose& pose,
              const std::vector<ObjectState>& objects) {
    const FootprintBox box = footprintBox(pose, config);
    // Offsets are from the centre of the footprint, which need not be the pose: the pose is drawn
    // as a dot of its own further down.
    auto corner = [&box](float along, float across) {
        return Point{box.centerX + box.forwardX * along + box.leftX * across,
                     box.centerY + box.forwardY * along + box.leftY * across};
    };
    const float l = box.halfLength;
    const float w = box.halfWidth;
    Mark body = polygon("footprint", {corner(l, w), corner(-l, w), corner(-l, -w), corner(l, -w)}, kBody, kBodyEdge, 0.6f);
    body.opacity = 0.6f;
    picture.marks.push_back(std::move(body));
    // From the pose to the middle of the front side, so the line shows where the robot is facing.
    picture.marks.push_back(polyline("heading", {{pose.x, pose.y}, corner(l, 0.0f)}, kBodyEdge, 0.6f));
    picture.marks.push_back(circle("pose", {pose.x, pose.y}, 1.0f, kBodyEdge, "none", 0.0f));

    std::vector<WorldShape> segments = collisionSegments(config.world);
    // A distance sensor's ray stops at objects as at walls.
    SimWorld outlines;
    // Descriptions and states are paired by index, hence the two bounds: a run may hold fewer
    // states than the world has objects. The outlines are taken at the present poses, not at the
    // start.
    for (std::size_t i = 0; i < objects.size() && i < config.world.objects.size(); ++i) {
        appendOutline(config.world.objects[i], objects[i].pose, outlines.shapes);
    }
    const std::vector<WorldShape> objectSides = collisionSegments(outlines);
    // Walls and object sides go into one list, so a single castRay below finds whatever it meets
    // among both.
    segments.insert(segments.end(), objectSides.begin(), objectSides.end());
    for (const auto& [port, mount] : config.sensors) {
        const SimPose spot = chassisPoint(pose, config, mount.mountX, mount.mountY);
        if (mount.kind == SensorKind::DistanceSensor) {
            // The mount angle is relative to the robot, so its heading is added to get a direction
            // in the world.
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
        // The stretch is in the robot's own coordinates; composePose carries both of its ends to
        // where the robot stands now.
        const OutlineStretch stretch = bumperStretch(config, placed.mount);
        const SimPose from = composePose(pose, stretch.x1, stretch.y1, 0.0f);
        const SimPose to = composePose(pose, stretch.x2, stretch.y2, 0.0f);
        Mark bumper = polyline("bumper", {{from.x, from.y}, {to.x, to.y}}, kSensor, 1.2f);
        bumper.rounded = true;
        picture.marks.push_back(std::move(bumper));
    }
}

// A ring with a tick toward the start heading, drawn over the robot so that a robot that
// is back where it began still shows where that was.
void addStart(Picture& picture, const SimPose& start, float pixel) {
    // 7 pixels, but at least 2.5 cm. On a plot 700 cm across a pixel is 1 cm and the radius 7 cm;
    // at 100 cm the 7 pixels are only 1 cm, so the minimum applies.
    const float radius = std::max(2.5f, 7.0f * pixel);
    const float width = std::max(0.5f, 2.0f * pixel);
    picture.marks.push_back(circle("start", {start.x, start.y}, radius, "none", kStart, width));
    picture.marks.push_back(polyline("start",
                                     {{start.x, start.y},
                                      {start.x + std::cos(start.heading) * radius * 1.8f,
                                       start.y + std::sin(start.heading) * radius * 1.8f}},
                                     kStart, width));
}

// Nothing that is not finite reaches a writer.
bool drawable(const Mark& mark) {
    // The sizes are tested like the points, because they are derived from the configuration and
    // the plot and can overflow too. NaN fails each of these comparisons.
    return std::fabs(mark.radius) <= kFarthest && std::fabs(mark.strokeWidth) <= kFarthest &&
           std::fabs(mark.fontSize) <= kFarthest && std::ranges::all_of(mark.points, [](Point p) { return finite(p); });
}

// 1, 2 or 5 times a power of ten, the one nearest to `about`.
double niceStep(double about) {
    // Keeps the logarithms below away from zero and negative numbers.
    about = std::max(about, 1e-30);
    const double decade = std::pow(10.0, std::floor(std::log10(about)));
    double best = decade;
    for (const double factor : {2.0, 5.0, 10.0}) {
        // Nearest by ratio, not by difference. For 7 the choice is 5, as 7 / 5 = 1.4 is just less
        // than 10 / 7 = 1.43; for 8 it is 10.
        if (std::fabs(std::log(factor * decade / about)) < std::fabs(std::log(best / about))) {
            best = factor * decade;
        }
    }
    return best;
}

// The multiples of `step` from `from` to `to`, at most 64 of them: counted with an
// integer, so no coordinate, however large, keeps the loop going.
std::vector<double> multiplesWithin(double from, double to, double step) {
    std::vector<double> at;
    // The small allowance keeps a multiple that lies right at `from` when rounding has pushed the
    // quotient a little above it. From -3 to 12 in steps of 5 gives 0, 5 and 10.
    const double first = std::ceil(from / step - 1e-6);
    for (int i = 0; i < 64; ++i) {
        const double value = (first + i) * step;
        // Written as a negation so that NaN ends the loop as well.
        if (!(value <= to + step * 1e-6)) {
            break;
        }
        at.push_back(value);
    }
    return at;
}

// Rounding can leave a tiny remainder or a negative zero where the axis crosses 0; both are
// written as a plain 0.
std::string number(double value) { return fmt::format("{:g}", std::abs(value) < 1e-9 ? 0.0 : value); }

}  // namespace

Picture buildPicture(const DriveConfig& config, const PictureRun& run) {
    Picture picture;
    const SimWorld& world = config.world;
    // The upper limits also guarantee that the arena mark passes drawable(). It therefore stays
    // first in the list, which the insertion of the grid further down counts on.
    const bool arena =
        world.width > 0.0f && world.height > 0.0f && world.width <= kFarthest && world.height <= kFarthest;
    if (arena) {
        picture.marks.push_back(polygon("arena", {{0, 0}, {world.width, 0}, {world.width, world.height}, {0, world.height}},
                                        kFloor, kBorder, kThinWallWidth));
    }
    // Lines and walls take a loop each, so every wall is drawn over every floor line, whatever
    // their order in the world.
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
    for (const WorldObject& object : world.objects) {
        if (object.moving()) {
            addRoute(picture, object);
        }
    }
    for (std::size_t i = 0; i < world.objects.size() && i < run.objects.size(); ++i) {
        addObject(picture, world.objects[i], run.objects[i]);
    }
    // Only the first start pose is marked; without any, the default pose stands in.
    const SimPose start = config.startPoses.empty() ? SimPose{} : config.startPoses.front().pose;
    const std::vector<Point> trail = trailPoints(start, run.trail);
    std::vector<Point> contacts;
    for (const Point& contact : thinned(run.contacts, kMaxContactMarks)) {
        if (finite(contact)) {
            contacts.push_back(contact);
        }
    }
    // Has to happen before measuring: a single far-off mark would stretch the plot until nothing
    // else could be seen.
    std::erase_if(picture.marks, [](const Mark& mark) { return !drawable(mark); });

    // The plot: the arena, or everything there is to draw; sizes set in pixels follow from it.
    Box content;
    if (arena) {
        content.include(0.0, 0.0);
        content.include(world.width, world.height);
    }
    for (const Mark& mark : picture.marks) {
        for (const Point& p : mark.points) {
            content.include(p.x, p.y, mark.strokeWidth * 0.5);
        }
    }
    for (const Point& p : trail) {
        content.include(p.x, p.y);
    }
    for (const Point& p : contacts) {
        content.include(p.x, p.y);
    }
    const bool robotShown = finite(run.pose);
    if (robotShown) {
        // Covers the robot at any heading: half the footprint's diagonal plus the distance of the
        // pivot. A footprint of 16 by 12 cm with its pivot at (3, 4) gives 10 + 5 = 15 cm.
        const double reach = std::hypot(config.footprintLength, config.footprintWidth) * 0.5 +
                             std::hypot(config.pivotX, config.pivotY);
        // If the reach itself is unusable, the pose still counts as a bare point.
        content.include(run.pose.x, run.pose.y, reach <= kFarthest ? reach : 0.0);
    }
    // With nothing to show, the plot is opened around the origin and widened to the minimum below.
    if (content.empty()) {
        content.include(0.0, 0.0);
    }
    Box plot = content;
    const double distance = std::max({std::fabs(plot.minX), std::fabs(plot.maxX), std::fabs(plot.minY),
                                      std::fabs(plot.maxY)});
    // 40 cm near the origin; a million centimetres out it is 100 cm.
    const double least = std::max(kMinExtent, distance * kMinExtentPerDistance);
    // Half of what is missing goes on either side, so the content stays centred: a width of 10 cm
    // gets 15 cm left and right.
    const double short_ = std::max(0.0, least - plot.width()) * 0.5;
    const double flat = std::max(0.0, least - plot.height()) * 0.5;
    plot.grow(short_, flat, short_, flat);
    const double extent = std::max(plot.width(), plot.height());
    // From here on, sizes can be given in pixels. Marks that need them are therefore added only
    // now.
    const auto pixel = static_cast<float>(extent / kDrawingPixels);  // cm of one pixel, about

    addTrail(picture, trail, std::max(0.8f, 2.5f * pixel));
    for (const Point& p : contacts) {
        picture.marks.push_back(circle("contact", p, 5.0f * pixel, "none", kContact, 1.8f * pixel));
    }
    if (robotShown) {
        addRobot(picture, config, run.pose, run.objects);
    }
    if (finite(start)) {
        addStart(picture, start, pixel);
    }
    // Once more, for the trail, contacts, robot and start added since the first pass.
    std::erase_if(picture.marks, [](const Mark& mark) { return !drawable(mark); });

    // The grid under everything but the arena, its numbers on the axes, and below them
    // the scale bar and the trail's time legend.
    const double step = niceStep(extent / 10.0);
    // A text height of 11 pixels, which also spaces the rows below the plot. At an extent of 700
    // cm it is 11 cm, with grid lines every 50 cm.
    const auto font = static_cast<float>(11.0 * pixel);
    // Kept in separate lists because they end up at opposite ends of the drawing order.
    std::vector<Mark> grid;
    std::vector<Mark> axes;
    const double labelY = plot.minY - 1.3 * font;
    for (const double x : multiplesWithin(plot.minX, plot.maxX, step)) {
        grid.push_back(polyline("grid", {{static_cast<float>(x), static_cast<float>(plot.minY)},
                                         {static_cast<float>(x), static_cast<float>(plot.maxY)}},
                                kGrid, 0.8f * pixel));
        axes.push_back(text("axis", {static_cast<float>(x), static_cast<float>(labelY)}, number(x), font,
                            TextAnchor::Middle));
    }
    for (const double y : multiplesWithin(plot.minY, plot.maxY, step)) {
        grid.push_back(polyline("grid", {{static_cast<float>(plot.minX), static_cast<float>(y)},
                                         {static_cast<float>(plot.maxX), static_cast<float>(y)}},
                                kGrid, 0.8f * pixel));
        // Text sits on its baseline, so it is lowered by about a third of its size to look centred
        // on the grid line.
        axes.push_back(text("axis", {static_cast<float>(plot.minX - 0.5 * font), static_cast<float>(y - 0.35 * font)},
                            number(y), font, TextAnchor::End));
    }
    axes.push_back(text("axis", {static_cast<float>(plot.minX - 0.5 * font), static_cast<float>(labelY)}, "cm", font,
                        TextAnchor::End));

    // The row below the axis numbers, shared by the scale bar on the right and the time legend on
    // the left.
    const double barY = plot.minY - 3.0 * font;
    const auto barRight = static_cast<float>(plot.maxX);
    // The bar is exactly one grid step long and ends at the right edge of the plot, so it can be
    // compared with the grid directly.
    const auto barLeft = static_cast<float>(plot.maxX - step);
    axes.push_back(polyline("scale", {{barLeft, static_cast<float>(barY)}, {barRight, static_cast<float>(barY)}},
                            kInk, 3.0f * pixel));
    axes.push_back(text("scale", {barLeft - 0.6f * font, static_cast<float>(barY - 0.35 * font)},
                        number(step) + " cm", font, TextAnchor::End));

    // At most 30 % of the plot's width, which leaves room for the scale bar when the plot is tall
    // and narrow. A plot 100 cm wide and 700 cm high gets 30 cm instead of 160.
    const double legendLength = std::min(plot.width() * 0.3, 160.0 * pixel);
    const auto legendX = static_cast<float>(plot.minX + 3.0 * font);
    constexpr int kLegendSteps = 16;
    // Sixteen short strokes imitate a gradient, each in the colour of its middle, as the bands of
    // the trail are.
    for (int i = 0; i < kLegendSteps; ++i) {
        const auto from = static_cast<float>(legendX + legendLength * i / kLegendSteps);
        const auto to = static_cast<float>(legendX + legendLength * (i + 1) / kLegendSteps);
        axes.push_back(polyline("legend", {{from, static_cast<float>(barY)}, {to, static_cast<float>(barY)}},
                                timeColour((i + 0.5) / kLegendSteps), 6.0f * pixel));
    }
    // A negative or non-finite duration means there is no time to print, and the legend's ends are
    // named in words instead.
    const bool timed = run.seconds >= 0.0 && std::isfinite(run.seconds);
    axes.push_back(text("legend", {legendX - 0.5f * font, static_cast<float>(barY - 0.35 * font)},
                        timed ? "0 s" : "start", font, TextAnchor::End));
    axes.push_back(text("legend",
                        {static_cast<float>(legendX + legendLength + 0.5 * font), static_cast<float>(barY - 0.35 * font)},
                        timed ? fmt::format("{:.1f} s", run.seconds) : "end", font, TextAnchor::Start));

    // The grid goes right after the arena, whose fill would otherwise hide it, or to the very
    // front if there is no arena. Inserting it earlier would have put it into the measured
    // content.
    picture.marks.insert(picture.marks.begin() + (arena ? 1 : 0), grid.begin(), grid.end());
    picture.marks.insert(picture.marks.end(), axes.begin(), axes.end());
    std::erase_if(picture.marks, [](const Mark& mark) { return !drawable(mark); });

    // Room for the numbers on the left and the two rows below.
    Box frame = content;
    // Takes in the whole plot, which may have been widened beyond the content.
    frame.include(plot.minX, plot.minY);
    frame.include(plot.maxX, plot.maxY);
    const double margin = 0.02 * extent + 2.0 * pixel;
    // Left leaves room for the numbers of the y axis, and 3.8 text heights below clear the row of
    // the scale bar, which lies 3 under the plot.
    frame.grow(margin + 5.5 * font, margin + 3.8 * font, margin + font, margin);
    picture.minX = static_cast<float>(frame.minX);
    picture.minY = static_cast<float>(frame.minY);
    picture.maxX = static_cast<float>(frame.maxX);
    picture.maxY = static_cast<float>(frame.maxY);

    // The trail can hold fewer poses than the run had steps, or the step count may not have been
    // given, so the larger number is reported. The pose is printed as it is, even when it was too
    // far off to be drawn.
    picture.caption = fmt::format("{}: {} steps, now at x {:.1f} cm, y {:.1f} cm, heading {:.0f} deg", config.name,
                                  std::max(run.steps, run.trail.size()), run.pose.x, run.pose.y,
                                  run.pose.heading * 180.0f / std::numbers::pi_v<float>);
    // Mentioned only if at least one contact could be marked, but the number is that of all
    // recorded contacts, before thinning.
    if (!contacts.empty()) {
        // The count includes objects touched, where the world has any.
        picture.caption += fmt::format(", {} {}", run.contacts.size(),
                                       config.world.objects.empty() ? "wall contacts" : "contacts");
    }
    return picture;
}

}  // namespace tessik::sim

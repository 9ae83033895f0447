// Random worlds, robots and commands: after every step no footprint lies in a wall and
// no robot has passed through one. The walls are judged here as polygons, by their
// corners, independently of the simulator's own boxes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"
#include "sim/physics/World.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::Random;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kAllowedOverlap = 0.01f;  // cm

struct Point {
    float x, y;
};
using Polygon = std::vector<Point>;

Polygon footprintPolygon(const SimPose& pose, const DriveConfig& robot) {
    const FootprintBox b = footprintBox(pose, robot);
    Polygon corners;
    for (const auto& [along, across] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}) {
        corners.push_back({b.centerX + b.forwardX * b.halfLength * along + b.leftX * b.halfWidth * across,
                           b.centerY + b.forwardY * b.halfLength * along + b.leftY * b.halfWidth * across});
    }
    return corners;
}

// A wall as the polygon it covers: its two end points when thin, its rectangle when thick.
Polygon wallPolygon(const WorldShape& shape) {
    const float dx = shape.x2 - shape.x1;
    const float dy = shape.y2 - shape.y1;
    const float length = std::hypot(dx, dy);
    if (shape.thickness < 0.01f || length <= 1e-6f) {
        return {{shape.x1, shape.y1}, {shape.x2, shape.y2}};
    }
    const float nx = -dy / length * shape.thickness / 2;
    const float ny = dx / length * shape.thickness / 2;
    return {{shape.x1 + nx, shape.y1 + ny}, {shape.x2 + nx, shape.y2 + ny}, {shape.x2 - nx, shape.y2 - ny},
            {shape.x1 - nx, shape.y1 - ny}};
}

std::vector<Polygon> wallPolygons(const SimWorld& world) {
    std::vector<Polygon> walls;
    for (const WorldShape& shape : world.shapes) {
        if (shape.kind == ShapeKind::Wall && std::hypot(shape.x2 - shape.x1, shape.y2 - shape.y1) > 1e-6f) {
            walls.push_back(wallPolygon(shape));
        }
    }
    if (world.width > 0 && world.height > 0) {
        const float w = world.width;
        const float h = world.height;
        walls.push_back({{0, 0}, {w, 0}});
        walls.push_back({{w, 0}, {w, h}});
        walls.push_back({{w, h}, {0, h}});
        walls.push_back({{0, h}, {0, 0}});
    }
    return walls;
}

// How far two convex polygons must move apart: the least overlap over every edge normal.
float penetration(const Polygon& a, const Polygon& b) {
    float least = INFINITY;
    for (const Polygon* shape : {&a, &b}) {
        for (std::size_t i = 0; i < shape->size(); ++i) {
            const Point p = (*shape)[i];
            const Point q = (*shape)[(i + 1) % shape->size()];
            const float length = std::hypot(q.x - p.x, q.y - p.y);
            const float ax = -(q.y - p.y) / length;
            const float ay = (q.x - p.x) / length;
            auto project = [ax, ay](const Polygon& polygon) {
                float lo = INFINITY;
                float hi = -INFINITY;
                for (const Point& point : polygon) {
                    lo = std::min(lo, point.x * ax + point.y * ay);
                    hi = std::max(hi, point.x * ax + point.y * ay);
                }
                return std::pair{lo, hi};
            };
            const auto [aLo, aHi] = project(a);
            const auto [bLo, bHi] = project(b);
            least = std::min(least, std::min(aHi - bLo, bHi - aLo));
        }
    }
    return least;
}

float deepest(const SimPose& pose, const DriveConfig& robot, const std::vector<Polygon>& walls) {
    const Polygon footprint = footprintPolygon(pose, robot);
    float worst = -INFINITY;
    for (const Polygon& wall : walls) {
        worst = std::max(worst, penetration(footprint, wall));
    }
    return worst;
}

float cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool properlyCross(Point a, Point b, Point c, Point d) {
    const float abc = cross(a, b, c);
    const float abd = cross(a, b, d);
    const float cda = cross(c, d, a);
    const float cdb = cross(c, d, b);
    return ((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0));
}

// Whether the footprint's centre went through a wall's outline between two poses. Its
// way is taken as the chord, unless it could have gone round the end of a side it
// crosses: a way no longer than `reach` passes only points whose distances to both
// poses sum to no more than that.
bool crossedAWall(const SimPose& before, const SimPose& after, const DriveConfig& robot,
                  const std::vector<WorldShape>& segments, float reach) {
    const FootprintBox a = footprintBox(before, robot);
    const FootprintBox b = footprintBox(after, robot);
    auto within = [&](float x, float y) {
        return std::hypot(x - a.centerX, y - a.centerY) + std::hypot(x - b.centerX, y - b.centerY) <= reach;
    };
    return std::any_of(segments.begin(), segments.end(), [&](const WorldShape& s) {
        return properlyCross({a.centerX, a.centerY}, {b.centerX, b.centerY}, {s.x1, s.y1}, {s.x2, s.y2}) &&
               !within(s.x1, s.y1) && !within(s.x2, s.y2);
    });
}

// The most the footprint's centre can travel in a step of `dt` s at the wheels' rates
// (cm): no drive moves faster than its fastest wheel's rim, sideways too on four wheels,
// nor turns faster than that rim round half its track; with a margin for the pushes of
// contacts.
float centreReach(const DriveSimulator& sim, float dt) {
    const DriveConfig& robot = sim.config;
    float fastest = 0;
    for (const float rate : sim.state.wheelRate) {
        fastest = std::max(fastest, std::fabs(rate));
    }
    const float rim = robot.wheelRadius * fastest;  // m/s
    const float turn = 2 * rim / std::max(std::min(robot.trackWidth, robot.wheelBase), 1e-4f);
    const float speed = std::numbers::sqrt2_v<float> * rim * 100 + turn * std::hypot(robot.pivotX, robot.pivotY);
    return 1.5f * speed * dt + 1;
}

// Where the wheels alone would have taken the pose point in a step of `dt` s, from their
// rates after it (the drive's kinematics, written out here as the oracle).
SimPose wheelsAlone(const DriveSimulator& sim, const SimPose& from, float dt) {
    const DriveConfig& r = sim.config;
    const auto& w = sim.state.wheelRate;
    float forward = r.wheelRadius * (w[0] + w[1]) / 2;
    float lateral = 0;
    float yaw = r.wheelRadius / std::max(r.trackWidth, 1e-4f) * (w[1] - w[0]);
    if (r.layout == DriveLayout::FourWheel) {
        forward = r.wheelRadius * (w[0] + w[1] + w[2] + w[3]) / 4;
        lateral = r.wheelRadius * (w[0] - w[1] - w[2] + w[3]) / 4;
        yaw = r.wheelRadius * (w[1] - w[0] - w[2] + w[3]) / ((std::max(r.wheelBase, 1e-4f) + std::max(r.trackWidth, 1e-4f)) * 2);
    }
    return composePose(from, forward * 100 * dt, lateral * 100 * dt, yaw * dt);
}

struct WorldCase {
    std::string name;
    bool arena;
    int walls;            // random walls
    float thickChance;    // of a random wall being thick
    bool narrowGaps;      // pairs of parallel walls about a robot's width apart
    bool offCentrePivot;  // the robot turns about a point away from its footprint's centre
    int runs;
};

class SoundMotionTest : public ::testing::TestWithParam<WorldCase> {};

DriveConfig randomRobot(Random& random, bool offCentrePivot) {
    DriveConfig robot;
    robot.footprintLength = random.real(4, 40);
    robot.footprintWidth = random.chance(0.2f) ? random.real(0.5f, 3) : random.real(4, 40);  // some thinner than a step
    robot.layout = random.chance(0.5f) ? DriveLayout::FourWheel : DriveLayout::TwoWheel;
    robot.wheelRadius = random.real(0.02f, 0.08f);
    robot.trackWidth = random.real(0.05f, 0.3f);
    robot.wheelBase = random.real(0.05f, 0.3f);
    robot.maxWheelRate = random.real(5, 60);  // up to 4.8 m/s
    robot.motorTimeConstant = random.real(0.0f, 0.2f);
    robot.viscousFriction = random.real(0, 1);
    robot.coulombFriction = random.real(0, 3);
    if (offCentrePivot) {
        robot.pivotX = random.real(-15, 15);
        robot.pivotY = random.real(-15, 15);
    }
    return robot;
}

SimWorld randomWorld(Random& random, const WorldCase& c) {
    SimWorld world;
    if (c.arena) {
        world.width = 240;
        world.height = 120;
    }
    for (int i = 0; i < c.walls; ++i) {
        const float x = random.real(-20, 260);
        const float y = random.real(-20, 140);
        const float angle = random.chance(0.3f) ? random.integer(0, 3) * kPi / 2 : random.real(-kPi, kPi);
        const float length = random.real(2, 80);
        world.shapes.push_back(wall(x, y, x + length * std::cos(angle), y + length * std::sin(angle),
                                    random.chance(c.thickChance) ? random.real(0.5f, 12) : 0.0f));
    }
    if (c.narrowGaps) {
        for (int i = 0; i < 3; ++i) {
            const float x = random.real(20, 200);
            const float y = random.real(10, 100);
            const float gap = random.real(5, 30);
            const float thickness = random.chance(0.5f) ? 0.0f : random.real(0.5f, 4);
            world.shapes.push_back(wall(x, y, x + 40, y, thickness));
            world.shapes.push_back(wall(x, y + gap, x + 40, y + gap, thickness));
        }
    }
    return world;
}

void command(Random& random, DriveSimulator& sim) {
    const int pattern = random.integer(0, 4);
    for (std::uint8_t port = 0; port < 4; ++port) {
        switch (pattern) {
        case 0: sim.setMotorPercent(port, port % 2 == 0 ? 100 : -100); break;  // spin
        case 1: sim.setMotorPercent(port, 100); break;                         // full speed
        case 2: sim.setMotorPercent(port, -100); break;                        // reverse
        default: sim.setMotorPercent(port, random.integer(-100, 100));
        }
    }
}

// About 25,000 steps per world kind. Besides: a step the wheels alone would have taken
// well into a wall (turning little, so the chord stands for its way) is a contact; and the
// yaw rate the gyro reads is the turn the body made.
TEST_P(SoundMotionTest, NoStepEndsInAWallOrPassesThroughOne) {
    const WorldCase& c = GetParam();
    Random random(static_cast<std::uint32_t>(std::hash<std::string>{}(c.name)));
    int steps = 0;
    for (int run = 0; run < c.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DriveConfig robot = randomRobot(random, c.offCentrePivot);
        robot.world = randomWorld(random, c);
        const std::vector<Polygon> walls = wallPolygons(robot.world);
        const std::vector<WorldShape> segments = collisionSegments(robot.world);
        SimPose start;
        do {
            start = {random.real(0, 240), random.real(0, 120), random.real(-kPi, kPi)};
        } while (deepest(start, robot, walls) > -0.05f);
        DriveSimulator sim(robot);
        sim.placeAt(start);
        for (int step = 0; step < 250; ++step, ++steps) {
            if (step % 25 == 0) {
                command(random, sim);
            }
            const SimPose before = sim.pose();
            const bool touchedBefore = sim.touching();
            const auto startsBefore = sim.state.contactLog.count();
            const float dt = random.chance(0.05f) ? random.real(0.05f, 0.3f) : random.real(0.001f, 0.05f);
            sim.step(dt);
            const SimPose after = sim.pose();
            const SimPose free = wheelsAlone(sim, before, dt);
            if (std::fabs(wrapAngle(free.heading - before.heading)) < 0.2f && deepest(free, robot, walls) > 0.1f) {
                ASSERT_TRUE(touchedBefore || sim.touching() || sim.state.contactLog.count() > startsBefore)
                    << "step " << step << ": a wall stopped the robot and left no trace";
            }
            // Up to whole turns, which the heading cannot show.
            ASSERT_NEAR(wrapAngle(sim.yawRate() * dt - wrapAngle(after.heading - before.heading)), 0, 2e-4f)
                << "step " << step;
            ASSERT_LE(deepest(after, robot, walls), kAllowedOverlap)
                << "step " << step << " from (" << before.x << ", " << before.y << ", " << before.heading << ") to ("
                << after.x << ", " << after.y << ", " << after.heading << ")";
            // The centre's chord stands for its way only while the step turns little.
            ASSERT_FALSE(std::fabs(wrapAngle(after.heading - before.heading)) < 0.2f &&
                         crossedAWall(before, after, robot, segments, centreReach(sim, dt)))
                << "step " << step << " from (" << before.x << ", " << before.y << ", " << before.heading << ") to ("
                << after.x << ", " << after.y << ", " << after.heading << ") robot " << robot.footprintLength << " x "
                << robot.footprintWidth << " pivot " << robot.pivotX << ", " << robot.pivotY;
        }
    }
    RecordProperty("steps", steps);
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, SoundMotionTest,
    ::testing::Values(WorldCase{"ArenaThinWalls", true, 10, 0.0f, false, false, 100},
                      WorldCase{"ArenaThickWalls", true, 10, 1.0f, false, false, 100},
                      WorldCase{"OpenWorldNarrowGaps", false, 6, 0.5f, true, false, 100},
                      WorldCase{"ArenaPivotOffCentre", true, 12, 0.5f, true, true, 100}),
    [](const auto& info) { return info.param.name; });

}  // namespace

// Objects of the world: a moving obstacle's scripted route, the track an object leaves,
// the floor friction that stops a sliding object where momentum says, objects read
// when a move wakes them, and no body ending a step inside another when the robot runs
// objects into each other and walls.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/ObjectBodies.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/RigidWorld.hpp"
#include "sim/physics/Separation.hpp"
#include "sim/physics/WorldObject.hpp"

namespace {

using namespace tessik::sim;

struct RouteCase {
    const char* name;
    double time;  // s
    float x;      // cm, where it is then
    float y;
};

class ScriptedRouteTest : public ::testing::TestWithParam<RouteCase> {};

// From (0, 0) to (30, 0), on to (30, 40) and back to the start: 120 cm round at 10 cm/s.
TEST_P(ScriptedRouteTest, GoesThroughItsPointsAndBackRoundAndRound) {
    WorldObject cart{.start = {0.0f, 0.0f, 0.5f}, .path = {{30.0f, 0.0f}, {30.0f, 40.0f}}, .speed = 10.0f};
    const SimPose at = scriptedPose(cart, GetParam().time);
    EXPECT_NEAR(at.x, GetParam().x, 1e-4f);
    EXPECT_NEAR(at.y, GetParam().y, 1e-4f);
    EXPECT_EQ(at.heading, 0.5f);  // it keeps its heading
}

INSTANTIATE_TEST_SUITE_P(Times, ScriptedRouteTest,
                         ::testing::Values(RouteCase{"AtTheStart", 0.0, 0.0f, 0.0f},
                                           RouteCase{"AlongTheFirstLeg", 1.5, 15.0f, 0.0f},
                                           RouteCase{"AtTheFirstPoint", 3.0, 30.0f, 0.0f},
                                           RouteCase{"UpTheSecondLeg", 5.0, 30.0f, 20.0f},
                                           RouteCase{"OnTheWayBack", 9.5, 15.0f, 20.0f},
                                           RouteCase{"RoundAgainAfterALongRun", 1200.0 + 1.5, 15.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptedRouteTest, AnObjectWithoutARouteOrSpeedStaysAtItsStart) {
    const WorldObject still{.start = {5.0f, 6.0f, 1.0f}, .path = {{50.0f, 0.0f}}, .speed = 0.0f};
    const SimPose at = scriptedPose(still, 10.0);
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.y, 6.0f);
    EXPECT_EQ(at.x, scriptedPose(WorldObject{.start = {5.0f, 6.0f, 1.0f}}, 10.0).x);
}

TEST(ObjectTrackTest, KeepsMovesThatShowAndThinsPastItsLimit) {
    ObjectTrack track({0.0f, 0.0f, 0.0f});
    track.moved({0.1f, 0.0f, 0.0f});  // too small to show
    track.moved({0.0f, 0.0f, 0.01f});
    EXPECT_EQ(track.poses().size(), 1u);
    track.moved({0.3f, 0.0f, 0.0f});
    track.moved({0.3f, 0.0f, 0.05f});  // a turn on the spot shows
    EXPECT_EQ(track.poses().size(), 3u);
    for (int i = 1; i <= 5000; ++i) {
        track.moved({0.3f + static_cast<float>(i), 0.0f, 0.05f});
    }
    EXPECT_LE(track.poses().size(), ObjectTrack::kMaxTrack);
    EXPECT_EQ(track.poses().front().x, 0.0f);
    EXPECT_EQ(track.poses().back().x, 5000.3f);  // the newest is always kept
}

TEST(FloorFrictionTest, MeanRadiusOfADiscAndASquare) {
    EXPECT_FLOAT_EQ(meanRadius({.shape = ObjectShape::Cylinder, .width = 12.0f}), 4.0f);  // (2/3) R
    // Over a square of side a the mean distance from the centre is a (sqrt 2 + asinh 1) / 6.
    const float side = 10.0f;
    EXPECT_NEAR(meanRadius({.length = side, .width = side}), side * (std::sqrt(2.0f) + std::asinh(1.0f)) / 6.0f,
                1e-3f);
}

// A box let go at v on the floor slides v^2 / (2 mu g) and stops there, within the
// engine's step: its integration comes v h / 2 short (0.15 cm at 60 cm/s).
TEST(FloorFrictionTest, ASlidingBoxStopsWhereMomentumAndFrictionSay) {
    for (const float mu : {0.1f, 0.4f, 1.0f}) {
        RigidWorld world;
        ObjectBodies bodies;
        const std::vector<WorldObject> objects{{.start = {0.0f, 0.0f, 0.0f}, .mass = 0.3f, .friction = mu}};
        std::vector<ObjectState> states{ObjectState(objects[0].start)};
        bodies.use(objects, states, 0.0);
        bodies.built(world);
        const BodyId box = 0;
        const float v = 60.0f;  // cm/s
        world.setVelocity(box, {v, 0.0f, 0.0f});
        const float h = 0.005f;  // s, the simulator's internal step
        for (int i = 0; i < 400; ++i) {
            bodies.substep(world, h);
            world.step(h);
        }
        bodies.read(world);
        EXPECT_NEAR(states[0].pose.x, v * v / (2.0f * mu * kGravity) - v * h / 2.0f, 0.005f) << mu;
        EXPECT_EQ(states[0].pose.y, 0.0f);
        EXPECT_TRUE(states[0].resting);
    }
}

// A move reads the objects it wakes, and only those: a body driven into a box that sleeps
// against another pushes both, each woken in the internal step that reaches it, which is
// the last of its move (one a move); after every move each object's state is where its
// body is, and the box that sleeps through it all is never read.
TEST(ObjectSleepTest, AMoveReadsTheObjectsItWakes) {
    RigidWorld world;
    ObjectBodies bodies;
    const std::vector<WorldObject> objects{{.start = {20.0f, 0.0f, 0.0f}, .length = 6.0f, .width = 6.0f},
                                           {.start = {26.0f, 2.0f, 0.0f}, .length = 6.0f, .width = 6.0f},
                                           {.start = {100.0f, 0.0f, 0.0f}, .length = 6.0f, .width = 6.0f}};
    std::vector<ObjectState> states;
    for (const WorldObject& object : objects) {
        states.emplace_back(object.start);
    }
    bodies.use(objects, states, 0.0);
    bodies.built(world);
    const BodyId pusher = world.addBody(BodyKind::Dynamic, {0.0f, 0.0f, 0.0f});
    world.addBox(pusher, 0.0f, 0.0f, 0.0f, 3.0f, 3.0f, Edge::Exact, Material{});
    double time = 0.0;
    auto move = [&](float speed) {
        bodies.use(objects, states, time);
        world.setVelocity(pusher, {speed, 0.0f, 0.0f});
        bodies.substep(world, kInternalStep);
        world.step(kInternalStep);
        bodies.read(world);
        time += kInternalStep;
    };
    for (int i = 0; i < 100; ++i) {
        move(0.0f);
    }
    for (BodyId body = 0; body < objects.size(); ++body) {
        ASSERT_FALSE(world.awake(body));
    }
    for (int i = 0; i < 150; ++i) {
        move(40.0f);
        for (BodyId body = 0; body < objects.size(); ++body) {
            const BodyPose at = world.pose(body);
            const BodyVelocity velocity = world.velocity(body);
            EXPECT_EQ(states[body].pose.x, at.x) << "move " << i << ", object " << body;
            EXPECT_EQ(states[body].pose.y, at.y) << "move " << i << ", object " << body;
            EXPECT_EQ(states[body].pose.heading, wrapAngle(at.angle)) << "move " << i << ", object " << body;
            EXPECT_EQ(states[body].velocityX, velocity.x) << "move " << i << ", object " << body;
            EXPECT_EQ(states[body].resting, !world.awake(body) || (velocity.x == 0.0f && velocity.y == 0.0f &&
                                                                   velocity.angular == 0.0f));
        }
        const std::vector<std::size_t>& read = bodies.stirred();
        EXPECT_EQ(std::count(read.begin(), read.end(), 2u), 0) << "move " << i;
    }
    EXPECT_GT(states[1].pose.x, 30.0f);  // pushed on by the first
    EXPECT_EQ(states[2].track.poses().size(), 1u);
}

struct PushCase {
    const char* name;
    float robotHeading;  // rad
    float boxHeading;    // rad, of the first box
    float boxY;          // cm, of the first box
    bool chain;          // two more boxes beyond the first, in its way to the wall
    float wallThickness;  // cm
};

class PushOverlapTest : public ::testing::TestWithParam<PushCase> {};

FootprintBox footprintOf(const WorldObject& box, const SimPose& at) {
    const float c = std::cos(at.heading);
    const float s = std::sin(at.heading);
    return {at.x, at.y, c, s, -s, c, box.length / 2.0f, box.width / 2.0f};
}

// The robot drives into boxes, corner first or flat, alone or in a row, and on into a
// wall: at the end of no step is it, or any box, more than 0.01 cm inside anything.
TEST_P(PushOverlapTest, NoBodyEndsAStepInsideAnother) {
    const PushCase& c = GetParam();
    DriveConfig robot;
    robot.world = {200.0f, 100.0f, {{ShapeKind::Wall, 100.0f, 0.0f, 110.0f, 100.0f, c.wallThickness}}};
    robot.startPoses = {{"start", {10.0f, 50.0f, c.robotHeading}}};
    robot.world.objects.push_back(
        {.start = {40.0f, c.boxY, c.boxHeading}, .length = 10.0f, .width = 10.0f, .mass = 0.5f});
    if (c.chain) {
        robot.world.objects.push_back({.start = {52.0f, 50.0f, 0.0f}, .length = 8.0f, .width = 12.0f, .mass = 0.3f});
        robot.world.objects.push_back({.start = {64.0f, 49.0f, 0.3f}, .length = 8.0f, .width = 8.0f, .mass = 1.0f});
    }
    DriveSimulator sim(robot);
    sim.setMotorPercent(0, 65);
    sim.setMotorPercent(1, 60);
    const WallGeometry walls(robot.world);
    const std::vector<WorldObject>& objects = robot.world.objects;
    float deepest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        sim.step(0.05f);
        for (const WallContact& contact : sim.contacts()) {
            deepest = std::max(deepest, contact.depth);
        }
        SimWorld outlines;  // a box's outline is one wall: wall k is box k
        for (std::size_t k = 0; k < objects.size(); ++k) {
            appendOutline(objects[k], sim.state.objects[k].pose, outlines.shapes);
        }
        const WallGeometry boxes(outlines);
        for (std::size_t k = 0; k < objects.size(); ++k) {
            const FootprintBox box = footprintOf(objects[k], sim.state.objects[k].pose);
            for (const WallBox& wall : walls.walls()) {
                deepest = std::max(deepest, overlapDepth(box, wall));
            }
            for (std::size_t other = 0; other < k; ++other) {
                deepest = std::max(deepest, overlapDepth(box, boxes.walls()[other]));
            }
        }
        ASSERT_LE(deepest, 0.01f) << "step " << i;
    }
    EXPECT_GT(sim.state.objects[0].pose.x, 60.0f);  // the robot did push
}

INSTANTIATE_TEST_SUITE_P(
    Pushes, PushOverlapTest,
    ::testing::Values(PushCase{"IntoABoxCornerFirst", -0.05f, 0.4f, 50.0f, false, 0.0f},
                      PushCase{"OneBoxIntoAThickWall", 0.0f, 0.0f, 50.0f, false, 3.0f},
                      PushCase{"ThreeBoxesInARow", -0.2f, 0.1f, 52.0f, true, 3.0f},
                      PushCase{"ThreeBoxesOneTurned", 0.1f, 1.1f, 56.0f, true, 3.0f}),
    [](const ::testing::TestParamInfo<PushCase>& info) { return info.param.name; });

}  // namespace

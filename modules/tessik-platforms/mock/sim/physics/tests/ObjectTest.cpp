// Objects of the world: a moving obstacle's scripted route, the track an object leaves,
// and the floor friction that stops a sliding object where momentum says.

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "sim/physics/ObjectBodies.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/RigidWorld.hpp"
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

}  // namespace

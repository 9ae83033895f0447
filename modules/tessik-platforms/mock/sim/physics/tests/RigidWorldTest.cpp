// The rigid-body world on its own: shapes and their tags, the arena-like boundary, the
// grip-limited drive, and removing bodies.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/physics/RigidWorld.hpp"

namespace {

using namespace tessik::sim;

constexpr float kStep = 0.01f;

void run(RigidWorld& world, float seconds) {
    for (int i = 0, steps = static_cast<int>(std::lround(seconds / kStep)); i < steps; ++i) {
        world.step(kStep);
    }
}

// A 10 x 10 box at (x, y) moving at (vx, vy), in a world with a static segment along
// x = 50 (tag 7) and one along y = 50 (tag 8).
struct BoxAndWalls {
    RigidWorld world;
    BodyId walls = world.addBody(BodyKind::Static, {});
    BodyId box = world.addBody(BodyKind::Dynamic, {});

    BoxAndWalls(float x, float y, float vx, float vy) {
        world.addSegment(walls, 50, -100, 50, 100, Material{}, 7);
        world.addSegment(walls, -100, 50, 100, 50, Material{}, 8);
        world.addBox(box, 0, 0, 0, 5, 5, Edge::Exact, Material{});
        world.setPose(box, {x, y, 0});
        world.setVelocity(box, {vx, vy, 0});
    }
};

TEST(RigidWorldTest, AMovingBoxStopsAtAWallWithinTheSkinAndReportsItsTag) {
    // 500 cm/s: 5 cm per step, half the box, yet it does not pass the thin wall.
    BoxAndWalls scene(0, 0, 500, 0);
    run(scene.world, 0.5f);
    const BodyPose at = scene.world.pose(scene.box);
    EXPECT_NEAR(at.x + 5, 50, kSkin) << "the box's face at the wall, neither in it nor through it";
    EXPECT_LE(at.x + 5, 50.0f);
    std::vector<Touch> touches;
    scene.world.touches(scene.box, touches);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].other, scene.walls);
    EXPECT_EQ(touches[0].tag, 7);
    EXPECT_NEAR(touches[0].normalX, -1, 1e-5) << "from the wall toward the box";
    EXPECT_NEAR(touches[0].x, 50, kSkin);
}

TEST(RigidWorldTest, FrictionAtAWallIsTheLowerOfTheTwo) {
    // Into the wall along y = 50 at 45 degrees: the slide along it keeps what friction leaves.
    for (const float friction : {0.0f, 0.3f, 2.0f}) {
        SCOPED_TRACE(friction);
        BoxAndWalls scene(0, 44.99f, 100, 100);
        scene.world.setFriction(scene.box, friction);
        scene.world.step(kStep);
        const BodyVelocity v = scene.world.velocity(scene.box);
        EXPECT_NEAR(v.y, 0, 1e-3);
        // The wall takes 100 cm/s of push, and friction up to that much times the lower
        // coefficient, the wall's 0.3 or the box's.
        EXPECT_NEAR(v.x, 100 - 100 * std::min(friction, Material{}.friction), 1.0f);
    }
}

TEST(RigidWorldTest, ABoundaryHoldsBodiesInsideAndPushesOneAcrossItBackIn) {
    RigidWorld world;
    const BodyId arena = world.addBody(BodyKind::Static, {});
    world.addBoundary(arena, {{0, 0}, {100, 0}, {100, 60}, {0, 60}}, Material{}, 20);
    const BodyId inside = world.addBody(BodyKind::Dynamic, {50, 30, 0});
    world.addBox(inside, 0, 0, 0, 5, 5, Edge::Exact, Material{});
    world.setVelocity(inside, {0, 300, 0});
    const BodyId across = world.addBody(BodyKind::Dynamic, {20, 0, 0});  // half out of the bottom side
    world.addBox(across, 0, 0, 0, 5, 5, Edge::Exact, Material{});
    run(world, 1);
    EXPECT_NEAR(world.pose(inside).y, 55, kSkin) << "against the top side, from inside";
    EXPECT_NEAR(world.pose(across).y, 5, kSkin) << "pushed in, not out";
    std::vector<Touch> touches;
    world.touches(inside, touches);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].tag, 22) << "the third side, counter-clockwise from the first corner";
}

TEST(RigidWorldTest, ADriveReachesItsTargetOnlyAsFastAsItsForceAllows) {
    RigidWorld world;
    const BodyId box = world.addBody(BodyKind::Dynamic, {});
    world.addBox(box, 0, 0, 0, 5, 5, Edge::Exact, Material{});
    const float mass = world.mass(box);
    ASSERT_NEAR(mass, 100 * Material{}.density, 0.01 * mass) << "its outline's area, to the skin";
    // 100 cm/s^2 at most: after 0.5 s it moves at 50 cm/s, after 2 s at its 150 cm/s.
    world.setDrive(box, {150, 0, 0}, 100 * mass, 0);
    run(world, 0.5f);
    EXPECT_NEAR(world.velocity(box).x, 50, 0.5);
    run(world, 1.5f);
    EXPECT_NEAR(world.velocity(box).x, 150, 0.01);
    world.clearDrive(box);
    world.setVelocity(box, {0, 0, 0});
    run(world, 0.1f);
    EXPECT_EQ(world.velocity(box).x, 0.0f) << "no drive, no push";
}

TEST(RigidWorldTest, RemovedBodiesAreGoneAndTheirIdsNotReused) {
    BoxAndWalls scene(0, 0, 0, 0);
    scene.world.setDrive(scene.box, {10, 0, 0}, 1, 1);
    scene.world.removeBody(scene.box);
    EXPECT_FALSE(scene.world.has(scene.box));
    run(scene.world, 0.1f);  // the drive went with its body
    const BodyId next = scene.world.addBody(BodyKind::Kinematic, {});
    EXPECT_NE(next, scene.box);
    EXPECT_TRUE(scene.world.has(next));
}

}  // namespace

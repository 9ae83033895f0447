// The prepared walls answer as the plain segment lists do, only faster.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/Sensors.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::floorLine;
using tessik::sim::testing::wall;

constexpr float kPi = std::numbers::pi_v<float>;

SimWorld randomWorld(std::mt19937& engine, int walls, float size) {
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    SimWorld world{uniform(0, 1) < 0.7f ? 240.0f : 0.0f, 120, {}};
    for (int i = 0; i < walls; ++i) {
        const float x = uniform(-20, 260);
        const float y = uniform(-20, 140);
        const float angle = uniform(-kPi, kPi);
        const float length = uniform(0, size);
        const float thickness = uniform(0, 1) < 0.5f ? 0.0f : uniform(0, 6);
        world.shapes.push_back(uniform(0, 1) < 0.9f ? wall(x, y, x + length * std::cos(angle), y + length * std::sin(angle), thickness)
                                                    : floorLine(x, y, x + 5, y));
    }
    return world;
}

TEST(WallGeometryTest, ListsTheSegmentsOfCollisionSegmentsInItsOrder) {
    std::mt19937 engine(3);
    const SimWorld world = randomWorld(engine, 30, 50);
    const WallGeometry walls(world);
    const std::vector<WorldShape> segments = collisionSegments(world);
    ASSERT_EQ(walls.segments().size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(walls.segments()[i].shape.x1, segments[i].x1);
        EXPECT_EQ(walls.segments()[i].shape.y2, segments[i].y2);
    }
}

TEST(WallGeometryTest, RaysThroughTheGridFindExactlyWhatAllSegmentsGive) {
    std::mt19937 engine(11);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    for (const auto& [walls, size] : {std::pair{3, 80.0f}, {40, 30.0f}, {1000, 5.0f}}) {
        const SimWorld world = randomWorld(engine, walls, size);
        const WallGeometry prepared(world);
        const std::vector<WorldShape> segments = collisionSegments(world);
        for (int ray = 0; ray < 3000; ++ray) {
            const float x = uniform(-50, 290);
            const float y = uniform(-50, 170);
            // Some rays along the axes and the diagonals, where cell borders are met exactly.
            const float angle = ray % 4 == 0 ? static_cast<float>(ray % 8) * kPi / 4 : uniform(-kPi, kPi);
            const float range = uniform(0, 300);
            ASSERT_EQ(prepared.castRay(x, y, std::cos(angle), std::sin(angle), range), castRay(x, y, angle, range, segments))
                << walls << " walls, ray " << ray << " from (" << x << ", " << y << ") at " << angle;
        }
    }
}

TEST(WallGeometryTest, FindsEveryWallWhoseBoundsMeetAnArea) {
    std::mt19937 engine(5);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    const WallGeometry walls(randomWorld(engine, 300, 20));
    std::vector<std::uint32_t> near;
    for (int query = 0; query < 500; ++query) {
        const float x = uniform(-40, 280);
        const float y = uniform(-40, 160);
        const Bounds area = Bounds{x, y, x, y}.grown(uniform(0, 30));
        walls.wallsNear(area, near);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < walls.walls().size(); ++i) {
            const WallBox& wall = walls.walls()[i];
            if (area.meets({wall.minX, wall.minY, wall.maxX, wall.maxY})) {
                expected.push_back(i);
            }
        }
        std::sort(near.begin(), near.end());
        ASSERT_EQ(near, expected) << "query " << query;
    }
}

TEST(WallGeometryTest, AWallOfNoLengthIsNoSolid) {
    const WallGeometry walls(SimWorld{0, 0, {wall(5, 5, 5, 5, 3), wall(0, 0, 10, 0, 2)}});
    ASSERT_EQ(walls.walls().size(), 1u);
    EXPECT_EQ(walls.walls()[0].shape, 1);
    EXPECT_EQ(walls.walls()[0].halfThickness, 1.0f);
    EXPECT_EQ(walls.segments().size(), 5u) << "its segment is still listed, as collisionSegments lists it";
}

}  // namespace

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

// Whether a wall's solid meets an axis-aligned area: no axis of either separates them.
bool solidMeets(const WallBox& wall, const Bounds& area) {
    const float halfX = (area.maxX - area.minX) / 2;
    const float halfY = (area.maxY - area.minY) / 2;
    const float dx = (area.minX + area.maxX) / 2 - wall.centerX;
    const float dy = (area.minY + area.maxY) / 2 - wall.centerY;
    const float normalX = -wall.axisY;
    const float normalY = wall.axisX;
    auto wallReach = [&wall, normalX, normalY](float x, float y) {
        return wall.halfLength * std::fabs(wall.axisX * x + wall.axisY * y) +
               wall.halfThickness * std::fabs(normalX * x + normalY * y);
    };
    return std::fabs(dx) <= halfX + wallReach(1, 0) && std::fabs(dy) <= halfY + wallReach(0, 1) &&
           std::fabs(dx * wall.axisX + dy * wall.axisY) <=
               wall.halfLength + halfX * std::fabs(wall.axisX) + halfY * std::fabs(wall.axisY) &&
           std::fabs(dx * normalX + dy * normalY) <= wall.halfThickness + halfX * std::fabs(normalX) + halfY * std::fabs(normalY);
}

// Every wall whose solid meets the area, none whose bounds miss it, each once, in order.
void expectWallsNear(const WallGeometry& walls, const Bounds& area, std::vector<std::uint32_t>& near) {
    walls.wallsNear(area, near);
    ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
    ASSERT_EQ(std::adjacent_find(near.begin(), near.end()), near.end());
    for (std::uint32_t i = 0; i < walls.walls().size(); ++i) {
        const WallBox& wall = walls.walls()[i];
        const bool listed = std::binary_search(near.begin(), near.end(), i);
        if (solidMeets(wall, area)) {
            ASSERT_TRUE(listed) << "wall " << i << " meets the area but is not listed";
        }
        if (!area.meets({wall.minX, wall.minY, wall.maxX, wall.maxY})) {
            ASSERT_FALSE(listed) << "wall " << i << " is listed though its bounds miss the area";
        }
    }
}

TEST(WallGeometryTest, FindsEveryWallThatMeetsAnArea) {
    std::mt19937 engine(5);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    // Short walls, and long ones that pass many cells without filling their bounds.
    for (const float size : {20.0f, 300.0f}) {
        const WallGeometry walls(randomWorld(engine, 300, size));
        std::vector<std::uint32_t> near;
        for (int query = 0; query < 500; ++query) {
            const float x = uniform(-40, 280);
            const float y = uniform(-40, 160);
            expectWallsNear(walls, Bounds{x, y, x, y}.grown(uniform(0, 30)), near);
        }
    }
}

// Walls along the diagonals of a square arena, a centimetre apart at most: the bounds of
// each cover the whole arena.
SimWorld crossingWalls(int count, float size) {
    SimWorld world{size, size, {}};
    for (int i = 0; i < count; ++i) {
        const float offset = static_cast<float>(i) / static_cast<float>(count);
        world.shapes.push_back(i % 2 == 0 ? wall(0, offset, size, size - offset) : wall(0, size - offset, size, offset));
    }
    return world;
}

// Walls that cross the whole arena each used to go into every cell of their bounds, so
// the grid grew with the square of their number and its 32-bit counts wrapped (66,001
// such walls made 66,001 x 66,049 entries, past 2^32) before the fill wrote past its
// end. Now it keeps a few entries per wall.
TEST(WallGeometryTest, WallsAcrossTheWholeArenaKeepTheGridSmallAndRight) {
    std::mt19937 engine(7);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    for (const int count : {1000, 66'001}) {
        const SimWorld world = crossingWalls(count, 1000);
        const WallGeometry walls(world);
        EXPECT_LE(walls.gridEntries(), 10u * walls.walls().size()) << count << " walls";
        const std::vector<WorldShape> segments = collisionSegments(world);
        std::vector<std::uint32_t> near;
        for (int query = 0; query < 5; ++query) {
            const float x = uniform(-10, 1010);
            const float y = uniform(-10, 1010);
            const float angle = uniform(-kPi, kPi);
            ASSERT_EQ(walls.castRay(x, y, std::cos(angle), std::sin(angle), 2000), castRay(x, y, angle, 2000, segments));
            expectWallsNear(walls, Bounds{x, y, x, y}.grown(20), near);
        }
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

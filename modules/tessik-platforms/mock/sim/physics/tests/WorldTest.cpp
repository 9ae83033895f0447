/*
 * Feeds small worlds to collisionSegments and compares the segments it returns, one by one and in
 * order, with those written out in each case. A case carries its own input world and expected list
 * and one parameterised test body serves them all, so a new case needs only an entry in
 * segmentsCases().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimTestSupport.hpp"
#include "sim/physics/World.hpp"

namespace {

using namespace tessik::sim;
using tessik::sim::testing::floorLine;
using tessik::sim::testing::wall;

struct SegmentsCase {
    std::string name;
    SimWorld world;
    std::vector<WorldShape> expected;
};

class CollisionSegmentsTest : public ::testing::TestWithParam<SegmentsCase> {};

TEST_P(CollisionSegmentsTest, TurnsWallsAndTheArenaIntoThinSegmentsInOrder) {
    const auto segments = collisionSegments(GetParam().world);
    const auto& expected = GetParam().expected;
    // This has to stop the test on a mismatch: the loop below indexes the result by the expected
    // size and would read past the end of a shorter one.
    ASSERT_EQ(segments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(segments[i].kind, ShapeKind::Wall);
        // A thick wall's width has already gone into where its sides lie, so a segment must not
        // carry it a second time.
        EXPECT_EQ(segments[i].thickness, 0.0f);
        EXPECT_NEAR(segments[i].x1, expected[i].x1, 1e-5);
        EXPECT_NEAR(segments[i].y1, expected[i].y1, 1e-5);
        EXPECT_NEAR(segments[i].x2, expected[i].x2, 1e-5);
        EXPECT_NEAR(segments[i].y2, expected[i].y2, 1e-5);
    }
}

// Worlds are written as width, height, shapes. The expected walls leave out the thickness, since
// the test compares only their end points and checks for 0 itself.
std::vector<SegmentsCase> segmentsCases() {
    return {SegmentsCase{"Empty", {}, {}},
            SegmentsCase{"ThinWall", {0, 0, {wall(0, 0, 10, 0, 0.005f)}}, {wall(0, 0, 10, 0)}},
            SegmentsCase{"NegativeThicknessIsThin", {0, 0, {wall(1, 2, 3, 4, -5.0f)}}, {wall(1, 2, 3, 4)}},
            // A 2 cm wide rectangle around the centre line, walked from P1 + n round to P1 + n.
            SegmentsCase{"ThickWall",
                         {0, 0, {wall(0, 0, 10, 0, 2.0f)}},
                         {wall(0, 1, 10, 1), wall(10, 1, 10, -1), wall(10, -1, 0, -1), wall(0, -1, 0, 1)}},
            SegmentsCase{"ZeroLengthThickWall", {0, 0, {wall(5, 5, 5, 5, 3.0f)}}, {wall(5, 5, 5, 5)}},
            SegmentsCase{"LinesAndUnknownKindsAreSkipped",
                         {0, 0, {floorLine(0, 0, 10, 0, 2.0f), {static_cast<ShapeKind>(7), 0, 0, 1, 1, 0}}},
                         {}},
            SegmentsCase{"FlatArenaHasNoBorder", {100, 0, {}}, {}},
            SegmentsCase{"ArenaBorderComesLast",
                         {100, 50, {wall(10, 10, 20, 10)}},
                         {wall(10, 10, 20, 10), wall(0, 0, 100, 0), wall(100, 0, 100, 50), wall(100, 50, 0, 50),
                          wall(0, 50, 0, 0)}}};
}

INSTANTIATE_TEST_SUITE_P(Worlds, CollisionSegmentsTest, ::testing::ValuesIn(segmentsCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

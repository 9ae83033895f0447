// What a picture shows, and how it is written as SVG.

#include <algorithm>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "sim/services/Picture.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/services/SvgWriter.hpp"

namespace {

using namespace tessik::sim;

std::vector<const Mark*> marksOf(const Picture& picture, const std::string& role) {
    std::vector<const Mark*> found;
    for (const Mark& mark : picture.marks) {
        if (mark.role == role) {
            found.push_back(&mark);
        }
    }
    return found;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class PictureTest : public ::testing::Test {
protected:
    PictureTest() {
        DriveConfig robot;
        robot.name = "R<2>";
        robot.sensors[0] = {SensorKind::LineSensor, "left", 8, 2};
        robot.sensors[1] = {SensorKind::DistanceSensor, "front", 10, 0, 0, 0, 0, 80};
        SimWorld world{200, 100,
                       {{ShapeKind::Line, 18, 0, 18, 100, 0},  // under the line sensor
                        {ShapeKind::Wall, 60, 10, 60, 90, 4},
                        {ShapeKind::Wall, 100, 0, 150, 50, 0}}};
        config = assembleConfig(robot, world, {10, 48, 0}, 1);
    }

    DriveConfig config;
    SimPose pose{10, 48, 0};
};

TEST_F(PictureTest, ShowsTheWorldAndTheRobotAtItsPose) {
    const Picture picture = buildPicture(config, {{11, 48, 0}, {12, 48, 0}}, pose);

    // The arena fills the frame, with a margin.
    EXPECT_LT(picture.minX, 0.0f);
    EXPECT_GT(picture.maxX, 200.0f);
    EXPECT_GT(picture.maxY, 100.0f);
    ASSERT_EQ(marksOf(picture, "arena").size(), 1u);

    // A line no thinner than the sensors see it; a thick wall as its outline, a thin one as a stroke.
    ASSERT_EQ(marksOf(picture, "line").size(), 1u);
    EXPECT_FLOAT_EQ(marksOf(picture, "line")[0]->strokeWidth, 1.5f);
    const auto walls = marksOf(picture, "wall");
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls[0]->kind, MarkKind::Polygon);
    EXPECT_EQ(walls[0]->points.size(), 4u);
    EXPECT_EQ(walls[1]->kind, MarkKind::Polyline);

    // The trail begins at the start pose.
    const auto trail = marksOf(picture, "trail");
    ASSERT_EQ(trail.size(), 1u);
    ASSERT_EQ(trail[0]->points.size(), 3u);
    EXPECT_FLOAT_EQ(trail[0]->points[0].x, 10.0f);

    // Footprint corners around the pose point; the line sensor over the line is filled,
    // the distance ray ends at the thick wall's near face (58 cm).
    const auto body = marksOf(picture, "footprint");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]->points.size(), 4u);
    const auto sensors = marksOf(picture, "sensor");
    ASSERT_EQ(sensors.size(), 2u);
    const bool lineSensorFilled = std::ranges::any_of(sensors, [](const Mark* m) { return m->stroke != "none" && m->fill != "#ffffff"; });
    EXPECT_TRUE(lineSensorFilled);
    const auto rays = marksOf(picture, "ray");
    ASSERT_EQ(rays.size(), 1u);
    EXPECT_NEAR(rays[0]->points[1].x, 58.0f, 1e-3);
}

TEST_F(PictureTest, BumpSensorsAreDrawnAlongTheirStretchOfTheOutline) {
    config.bumpers[0] = {"front", BumpSide::Front};
    config.bumpers[1] = {"left rear", BumpSide::Stretch, -10, 9.3f, 0, 9.3f};  // moved onto the outline
    const Picture picture = buildPicture(config, {}, SimPose{50, 20, 1.5707964f});  // facing +y
    const auto bumpers = marksOf(picture, "bumper");
    ASSERT_EQ(bumpers.size(), 2u);
    // The front edge (10 cm ahead, 9 cm either side) lies across x at y = 30.
    EXPECT_NEAR(bumpers[0]->points[0].x, 59.0f, 1e-4);
    EXPECT_NEAR(bumpers[0]->points[1].x, 41.0f, 1e-4);
    EXPECT_NEAR(bumpers[0]->points[0].y, 30.0f, 1e-4);
    // The rear half of the left side: x = 41, from y = 10 to 20.
    EXPECT_NEAR(bumpers[1]->points[0].x, 41.0f, 1e-4);
    EXPECT_NEAR(bumpers[1]->points[0].y, 10.0f, 1e-4);
    EXPECT_NEAR(bumpers[1]->points[1].y, 20.0f, 1e-4);
}

TEST_F(PictureTest, LongTrailsAreThinnedButKeepTheirEnd) {
    std::vector<SimPose> trail;
    for (int i = 0; i < 10001; ++i) {
        trail.push_back({static_cast<float>(i) * 0.01f, 48, 0});
    }
    const Picture picture = buildPicture(config, trail, trail.back());
    const auto& points = marksOf(picture, "trail")[0]->points;
    EXPECT_LE(points.size(), kMaxTrailPoints + 2);
    EXPECT_FLOAT_EQ(points.back().x, trail.back().x);
}

TEST_F(PictureTest, WithoutAnArenaTheFrameHoldsEverythingDrawn) {
    config.world.width = 0;
    const Picture picture = buildPicture(config, {}, {-30, 5, 0});
    EXPECT_LT(picture.minX, -40.0f) << "the footprint around x = -30";
    EXPECT_GT(picture.maxX, 150.0f) << "the thin wall reaching x = 150";
}

TEST_F(PictureTest, SvgHasOneElementPerMarkAndFlipsY) {
    const Picture picture = buildPicture(config, {{11, 48, 0}}, pose);
    const std::string svg = toSvg(picture);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(count(svg, "<polygon ") + count(svg, "<polyline ") + count(svg, "<circle "), picture.marks.size());
    EXPECT_TRUE(std::regex_search(svg, std::regex(R"(scale\(([0-9.]+) -\1\))"))) << "y flipped, same scale both ways";
    EXPECT_NE(svg.find("R&lt;2&gt;: 1 steps"), std::string::npos) << "the caption, escaped";
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
}

}  // namespace

// What a picture shows, and how it is written as SVG.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sim/services/Picture.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/services/SvgWriter.hpp"

namespace {

using namespace tessik::sim;

// Builds pictures of a small robot and world and checks the marks in them, then the text they turn
// into. The fixture holds a config and a pose; a test may change the config, hands a run (trail,
// pose, contacts, time) to buildPicture, and picks marks out of the result by role. toSvg turns
// the same Picture into a string, searched for elements and numbers; xmlEscaped is tested apart,
// from a table. Config changes must come before the picture is built. marksOf returns pointers
// into the Picture's marks, so the Picture must outlive them.
std::vector<const Mark*> marksOf(const Picture& picture, const std::string& role) {
    std::vector<const Mark*> found;
    for (const Mark& mark : picture.marks) {
        if (mark.role == role) {
            found.push_back(&mark);
        }
    }
    return found;
}

// Gives the place of the first mark with the role in drawing order, where a later mark lies over
// an earlier one. A role that is absent gives marks.size(), which compares greater than any real
// index, so check that the mark exists before testing that it comes later.
std::ptrdiff_t indexOf(const Picture& picture, const std::string& role) {
    const auto at = std::ranges::find_if(picture.marks, [&](const Mark& m) { return m.role == role; });
    return at - picture.marks.begin();
}

// The trail's points in order, its colour bands joined again.
std::vector<Point> trailOf(const Picture& picture) {
    std::vector<Point> points;
    for (const Mark* band : marksOf(picture, "trail")) {
        // Each later band repeats the last point of the one before, so its first point is skipped:
        // bands {a, b, c} and {c, d} join to a, b, c, d. A band must hold at least one point for
        // this.
        points.insert(points.end(), band->points.begin() + (points.empty() ? 0 : 1), band->points.end());
    }
    return points;
}

// Filters by kind as well as role because a role can mix shapes and texts, as "scale" does with
// its bar and its label. The strings are copied, so the picture passed in may be a temporary.
std::vector<std::string> textsOf(const Picture& picture, const std::string& role) {
    std::vector<std::string> texts;
    for (const Mark* mark : marksOf(picture, role)) {
        if (mark->kind == MarkKind::Text) {
            texts.push_back(mark->text);
        }
    }
    return texts;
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
        // The angle brackets are there for the SVG test, which expects them escaped in the
        // caption.
        robot.name = "R<2>";
        // Mounted 8 ahead and 2 to the left, so at the start pose (10, 48) facing +x it lies at
        // (18, 50), on the floor line at x = 18.
        robot.sensors[0] = {SensorKind::LineSensor, "left", 8, 2};
        robot.sensors[1] = {SensorKind::DistanceSensor, "front", 10, 0, 0, 0, 0, 80};
        SimWorld world{200, 100,
                       {{ShapeKind::Line, 18, 0, 18, 100, 0},  // under the line sensor
                        {ShapeKind::Wall, 60, 10, 60, 90, 4},
                        {ShapeKind::Wall, 100, 0, 150, 50, 0}}};
        config = assembleConfig(robot, world, {10, 48, 0}, 1);
    }

    // Without a time, seconds is -1 and the legend says "start" and "end" instead of seconds.
    // Positions of objects can't be passed here; a test that needs them fills a PictureRun itself.
    Picture picture(std::vector<SimPose> trail, SimPose pose, std::vector<Point> contacts = {}, double seconds = -1) {
        return buildPicture(config, {std::move(trail), 0, pose, std::move(contacts), seconds});
    }

    DriveConfig config;
    // The same as the start pose given to assembleConfig, so a picture with this pose and an empty
    // trail shows a robot that has not moved.
    SimPose pose{10, 48, 0};
};

TEST_F(PictureTest, ShowsTheWorldAndTheRobotAtItsPose) {
    const Picture shown = picture({{11, 48, 0}, {12, 48, 0}}, pose);

    // The arena fills the frame, with a margin.
    EXPECT_LT(shown.minX, 0.0f);
    EXPECT_GT(shown.maxX, 200.0f);
    EXPECT_GT(shown.maxY, 100.0f);
    ASSERT_EQ(marksOf(shown, "arena").size(), 1u);

    // A line no thinner than the sensors see it; a thick wall as its outline, a thin one as a stroke.
    ASSERT_EQ(marksOf(shown, "line").size(), 1u);
    // The line has thickness 0 in the world, yet is drawn 1.5 wide.
    EXPECT_FLOAT_EQ(marksOf(shown, "line")[0]->strokeWidth, 1.5f);
    const auto walls = marksOf(shown, "wall");
    ASSERT_EQ(walls.size(), 2u);
    // Walls keep their order in the world: the first has thickness 4 and becomes four corners, the
    // second has thickness 0 and stays a line.
    EXPECT_EQ(walls[0]->kind, MarkKind::Polygon);
    EXPECT_EQ(walls[0]->points.size(), 4u);
    EXPECT_EQ(walls[1]->kind, MarkKind::Polyline);

    // The trail begins at the start pose.
    const auto trail = trailOf(shown);
    // Two poses were passed in; the third point is the start pose from the config, put in front.
    ASSERT_EQ(trail.size(), 3u);
    EXPECT_FLOAT_EQ(trail[0].x, 10.0f);
    EXPECT_FLOAT_EQ(trail[2].x, 12.0f);

    // Footprint corners around the pose point; the line sensor over the line is filled,
    // the distance ray ends at the thick wall's near face (58 cm).
    const auto body = marksOf(shown, "footprint");
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]->points.size(), 4u);
    const auto sensors = marksOf(shown, "sensor");
    ASSERT_EQ(sensors.size(), 2u);
    // One filled sensor is enough, and white counts as not filled.
    const bool lineSensorFilled =
        std::ranges::any_of(sensors, [](const Mark* m) { return m->stroke != "none" && m->fill != "#ffffff"; });
    EXPECT_TRUE(lineSensorFilled);
    const auto rays = marksOf(shown, "ray");
    ASSERT_EQ(rays.size(), 1u);
    // The second point is the ray's end. The wall runs along x = 60 with thickness 4, so its near
    // face is at 60 - 4 / 2 = 58, and y = 48 lies within its stretch from 10 to 90.
    EXPECT_NEAR(rays[0]->points[1].x, 58.0f, 1e-3);
}

TEST_F(PictureTest, ADistanceRayStopsAtAnObjectInItsWay) {
    WorldObject box;
    // The start is the middle of the box: with length 10 the near face is at 40 - 10 / 2 = 35.
    box.start = {40, 48, 0};  // its near face at x = 35, before the wall's 58
    box.length = 10;
    box.width = 10;
    config.world.objects.push_back(box);
    PictureRun run{{{10, 48, 0}}, 0, pose, {}, -1};
    // The config describes the object, while the run tells where it stands when the picture is
    // made.
    run.objects.emplace_back(box.start);
    const Picture shown = buildPicture(config, run);
    const auto rays = marksOf(shown, "ray");
    ASSERT_EQ(rays.size(), 1u);
    EXPECT_NEAR(rays[0]->points[1].x, 35.0f, 1e-3);
}

TEST_F(PictureTest, TheStartMarkerIsDrawnOverTheRobot) {
    const Picture shown = picture({}, pose);  // a robot that never moved hides nothing
    // Needed before the comparisons below: for a missing marker indexOf would give the number of
    // marks, and both would pass.
    ASSERT_FALSE(marksOf(shown, "start").empty());
    EXPECT_GT(indexOf(shown, "start"), indexOf(shown, "footprint"));
    EXPECT_GT(indexOf(shown, "start"), indexOf(shown, "sensor"));
    EXPECT_EQ(marksOf(shown, "start")[0]->fill, "none") << "a ring, so the robot shows through";
}

TEST_F(PictureTest, AxesAreInCentimetresWithAScaleBar) {
    const Picture shown = picture({}, pose);
    // Every 20 cm for a 200 cm arena, along both edges.
    const auto labels = textsOf(shown, "axis");
    for (const char* label : {"0", "20", "100", "200", "cm"}) {
        EXPECT_NE(std::ranges::find(labels, label), labels.end()) << label;
    }
    const auto scale = marksOf(shown, "scale");
    // The bar comes first and its text second; the checks below rely on this order.
    ASSERT_EQ(scale.size(), 2u);
    EXPECT_NEAR(scale[0]->points[1].x - scale[0]->points[0].x, 20.0f, 1e-3) << "a bar as long as it says";
    EXPECT_EQ(scale[1]->text, "20 cm");
    // The numbers sit outside the arena, in the frame.
    for (const Mark* label : marksOf(shown, "axis")) {
        const Point at = label->points[0];
        // The arena starts at (0, 0), so a negative coordinate means left of it or below it.
        EXPECT_TRUE(at.x < 0.0f || at.y < 0.0f) << label->text;
        EXPECT_TRUE(at.x > shown.minX && at.y > shown.minY) << label->text;
    }
}

TEST_F(PictureTest, TheTrailIsColouredFromEarlyToLate) {
    std::vector<SimPose> trail;
    for (int i = 0; i < 400; ++i) {
        // The robot drives along y = 48 from x = 10 to 10 + 399 * 0.4 = 169.6, so every point has
        // its own x and a gap between bands would show.
        trail.push_back({10.0f + static_cast<float>(i) * 0.4f, 48, 0});
    }
    const Picture shown = picture(trail, trail.back(), {}, 12.5);
    const auto bands = marksOf(shown, "trail");
    ASSERT_EQ(bands.size(), kTrailBands);
    EXPECT_EQ(bands.front()->stroke.substr(0, 2), "#4") << "dark purple first";
    EXPECT_EQ(bands.back()->stroke.substr(0, 2), "#f") << "yellow last";
    for (std::size_t i = 1; i < bands.size(); ++i) {
        EXPECT_FLOAT_EQ(bands[i]->points.front().x, bands[i - 1]->points.back().x) << "no gap between bands";
    }
    // 400 poses and the start pose make 401 points. The count only comes out right if neighbouring
    // bands share one point, as trailOf drops one at each joint.
    EXPECT_EQ(trailOf(shown).size(), trail.size() + 1);
    const auto legend = textsOf(shown, "legend");
    EXPECT_EQ(legend, (std::vector<std::string>{"0 s", "12.5 s"}));
    EXPECT_EQ(textsOf(picture(trail, trail.back()), "legend"), (std::vector<std::string>{"start", "end"}))
        << "without a time";
}

TEST_F(PictureTest, WallContactsAreMarkedWhereTheyHappened) {
    const Picture shown = picture({{30, 48, 0}}, {30, 48, 0}, {{56, 48}, {56, 50}});
    const auto contacts = marksOf(shown, "contact");
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_FLOAT_EQ(contacts[1]->points[0].y, 50.0f);
    EXPECT_LT(indexOf(shown, "contact"), indexOf(shown, "footprint")) << "under the robot";
    EXPECT_NE(shown.caption.find("2 wall contacts"), std::string::npos);
    // Any object in the world changes the caption's wording from "wall contacts" to "contacts",
    // even when the contact points are the same.
    config.world.objects.push_back(WorldObject{});
    EXPECT_NE(picture({{30, 48, 0}}, {30, 48, 0}, {{56, 48}, {56, 50}}).caption.find(", 2 contacts"), std::string::npos)
        << "objects touched count too";

    // Three times the limit, to show that the number of marks stays bounded however often the
    // robot touches something; one mark beyond the limit is allowed.
    const std::vector<Point> many(kMaxContactMarks * 3, Point{56, 48});
    EXPECT_LE(marksOf(picture({}, pose, many), "contact").size(), kMaxContactMarks + 1);
}

TEST_F(PictureTest, BumpSensorsAreDrawnAlongTheirStretchOfTheOutline) {
    config.bumpers[0] = {"front", BumpSide::Front};
    // The stretch is given at y = 9.3, just outside the left side at y = 9, and is drawn on the
    // side itself.
    config.bumpers[1] = {"left rear", BumpSide::Stretch, -10, 9.3f, 0, 9.3f};  // moved onto the outline
    // Facing +y, a robot point (dx, dy) lands at (50 - dy, 20 + dx): the front right corner (10,
    // -9) at (59, 30), the front left one (10, 9) at (41, 30).
    const Picture shown = picture({}, SimPose{50, 20, 1.5707964f});  // facing +y
    const auto bumpers = marksOf(shown, "bumper");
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
    const Picture shown = picture(trail, trail.back());
    const auto points = trailOf(shown);
    EXPECT_LE(points.size(), kMaxTrailPoints + 2);
    // Thinning must not drop the last pose, or the trail would stop short of the robot.
    EXPECT_FLOAT_EQ(points.back().x, trail.back().x);
    // The caption counts the steps of the run, not the points left after thinning.
    EXPECT_NE(shown.caption.find("10001 steps"), std::string::npos);
}

TEST_F(PictureTest, WithoutAnArenaTheFrameHoldsEverythingDrawn) {
    // A width of 0 means there is no arena, so the frame has to come from what is drawn.
    config.world.width = 0;
    const Picture shown = picture({}, {-30, 5, 0});
    // The footprint reaches 10 behind the pose point, to x = -40; the strict comparison asks for a
    // margin beyond it.
    EXPECT_LT(shown.minX, -40.0f) << "the footprint around x = -30";
    EXPECT_GT(shown.maxX, 150.0f) << "the thin wall reaching x = 150";
}

// A robot that ran away (a huge velocity command) or whose pose went bad: the picture is
// made promptly, with a bounded number of marks and no number a reader cannot parse.
TEST_F(PictureTest, RunawayAndNonFiniteTrailsGiveABoundedPicture) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // In turn: far away but finite; near the float limit on both sides, where 3e38 - (-3e38)
    // overflows to infinity; and infinite or NaN poses between good ones.
    const std::vector<std::vector<SimPose>> trails{
        {{1.6e9f, 48, 0}, {1.6e9f + 64, 48, 0}},
        {{3e38f, -3e38f, 0}, {-3e38f, 3e38f, 0}},
        {{20, 48, 0}, {kInf, 48, 0}, {kNan, kNan, kNan}, {25, 48, 0}},
    };
    for (const auto& trail : trails) {
        const auto started = std::chrono::steady_clock::now();
        const Picture shown = picture(trail, trail.back());
        const std::string svg = toSvg(shown);
        // A generous limit that catches work growing with distance: something placed every 20 cm
        // over 1.6e9 cm would come to 80 million marks.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_LT(shown.marks.size(), 400u);
        // The search covers the whole document, captions included, so no name in the fixture may
        // contain "inf" or "nan".
        EXPECT_EQ(svg.find("inf"), std::string::npos) << svg.substr(0, 400);
        EXPECT_EQ(svg.find("nan"), std::string::npos);
        // Both edges can be finite while their difference overflows, so the width is what is
        // tested.
        EXPECT_TRUE(std::isfinite(shown.maxX - shown.minX));
    }
    // Far away but finite, the robot is still in the frame, and the SVG puts it there.
    const Picture far = picture(trails[0], trails[0].back());
    EXPECT_LE(far.minX, 1.6e9f);
    EXPECT_GE(far.maxX, 1.6e9f + 64);
    // The SVG moves the frame's left edge to 0 by translating by -minX, written with two decimals.
    EXPECT_NE(toSvg(far).find(fmt::format("translate({:.2f} ", -far.minX)), std::string::npos);
}

// Written as floats, a frame round a small cluster far from the origin would have no width.
TEST_F(PictureTest, ASmallClusterFarFromTheOriginGetsAFrameWithWidthAndHeight) {
    // With the world and sensors gone and the poses NaN, only the trail and one contact are left
    // to set the frame, all at the same x.
    config.world = {};
    config.sensors.clear();
    // Floats of this size are about 1.9e22 apart, so adding a margin of some centimetres gives
    // back the same number.
    constexpr float kFar = 2.4e29f;
    const float lost = std::numeric_limits<float>::quiet_NaN();  // neither robot nor start is drawn
    config.startPoses.front().pose = {lost, lost, lost};
    const Picture shown = picture({{kFar, 100, 0}, {kFar, 120, 0}}, {lost, lost, lost}, {{kFar, 130}});
    EXPECT_LT(shown.minX, kFar);
    EXPECT_GT(shown.maxX, kFar);
    EXPECT_LT(shown.minY, shown.maxY);
    EXPECT_TRUE(std::isfinite(shown.maxX) && std::isfinite(shown.minX));
}

TEST_F(PictureTest, SvgHasOneElementPerMarkAndFlipsY) {
    const Picture shown = picture({{11, 48, 0}}, pose);
    const std::string svg = toSvg(shown);
    // Searching backwards from position 0 can only match at the very start, so this tests what the
    // text begins with.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // Each mark becomes one of these four elements; the 1 taken off is the caption, a text that is
    // not a mark.
    EXPECT_EQ(count(svg, "<polygon ") + count(svg, "<polyline ") + count(svg, "<circle ") + count(svg, "<text ") - 1,
              shown.marks.size())
        << "and the caption";
    // The \1 repeats the number captured for x, so y must have the same scale with a minus sign.
    EXPECT_TRUE(std::regex_search(svg, std::regex(R"(scale\(([0-9.]+) -\1\))"))) << "y flipped, same scale both ways";
    EXPECT_NE(svg.find("R&lt;2&gt;: 1 steps"), std::string::npos) << "the caption, escaped";
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
    EXPECT_GT(svg.find("class=\"axis\""), svg.rfind("</g>")) << "texts stay upright, outside the flipped group";
}

struct Escape {
    std::string in;
    std::string out;
};

class XmlEscapeTest : public ::testing::TestWithParam<Escape> {};

TEST_P(XmlEscapeTest, KeepsTheDocumentWellFormed) { EXPECT_EQ(xmlEscaped(GetParam().in), GetParam().out); }

// Control characters that XML forbids become their visible pictures at U+2400 plus the code: 0x1b
// gives U+241B. Undecodable input becomes U+FFFD, once per byte in the surrogate, overlong and
// stray cases, but U+FFFE is well-formed UTF-8 and gives a single one for its three bytes. The
// length 5 is passed because a plain literal would end at the NUL. "\xB6" and "bot" are separate
// literals because a hex escape would take in the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEscapeTest,
    ::testing::Values(Escape{"plain", "plain"}, Escape{"a<b & \"c\" 'd'>", "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;"},
                      Escape{"tab\tand\nnewline", "tab\tand\nnewline"},                // XML allows these
                      Escape{std::string("nul\0x", 5), "nul\xE2\x90\x80x"},             // U+2400
                      Escape{"bell\x07", "bell\xE2\x90\x87"},                           // U+2407
                      Escape{"esc\x1b[31m", "esc\xE2\x90\x9b[31m"},                     // U+241B
                      Escape{"r\xC3\xB6" "bot \xE2\x86\x92 \xF0\x9F\xA4\x96", "r\xC3\xB6" "bot \xE2\x86\x92 \xF0\x9F\xA4\x96"},
                      Escape{"cut \xC3", "cut \xEF\xBF\xBD"},                           // a sequence cut short
                      Escape{"stray \x80\xFF", "stray \xEF\xBF\xBD\xEF\xBF\xBD"},       // not UTF-8
                      Escape{"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Escape{"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
                      Escape{"not a char \xEF\xBF\xBE", "not a char \xEF\xBF\xBD"}));  // U+FFFE

}  // namespace

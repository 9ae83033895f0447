#pragma once
// What the simulator benchmarks share: the robot and the worlds they run in, a timer
// that warms up and takes the median of repeats, and the JSON rows the bench runner
// reads.
//
// The robot circles at a steady pace (30 % left, 70 % right: an 18.75 cm circle at
// 0.3 m/s) round the middle of a 240 x 120 cm arena. Walls are scattered everywhere but
// in a clear disc round that circle, so every world sees the same motion and the robot
// never meets a wall: the figures show what walls cost by being there.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/physics/DriveConfig.hpp"

namespace tessik::sim::bench {

inline constexpr float kArenaWidth = 240;
inline constexpr float kArenaHeight = 120;
inline constexpr float kCircle = 18.75f;  // cm, radius of the robot's circle
inline constexpr int kLeftPercent = 30;
inline constexpr int kRightPercent = 70;
inline constexpr std::uint8_t kLeftSensor = 0;
inline constexpr std::uint8_t kRightSensor = 1;
inline constexpr float kStep = 0.02f;  // s, a 50 Hz control loop

inline volatile unsigned gSink = 0;  // results land here so the optimiser keeps the work

enum class Walls {
    Thick,  // 20-60 cm long, 2-5 cm thick
    Small,  // 2-6 cm long, thin or up to 2 cm thick
};

// The default robot with two distance sensors looking ahead to either side, starting on
// its circle, in the arena with `count` walls of the given kind.
inline DriveConfig circlingRobot(int count, Walls kind) {
    DriveConfig robot;
    robot.world = {kArenaWidth, kArenaHeight, {}};
    robot.sensors[kLeftSensor] = {SensorKind::DistanceSensor, "front left", 9, 5, 0, 0, 0.4f, 80};
    robot.sensors[kRightSensor] = {SensorKind::DistanceSensor, "front right", 9, -5, 0, 0, -0.4f, 80};
    const float centreX = kArenaWidth / 2;
    const float centreY = kArenaHeight / 2;
    robot.startPoses.push_back({"circle", {centreX, centreY - kCircle, 0}});
    // The footprint reaches 13.5 cm from the pose point; a wall is only looked at within
    // the footprint's half length plus half width (19 cm) of it.
    const float clear = kCircle + 13.5f + 19.0f + 5.0f;
    std::mt19937 engine(42);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    while (static_cast<int>(robot.world.shapes.size()) < count) {
        const float x = uniform(0, kArenaWidth);
        const float y = uniform(0, kArenaHeight);
        const float angle = uniform(-3.14f, 3.14f);
        const float length = kind == Walls::Thick ? uniform(20, 60) : uniform(2, 6);
        const float thickness = kind == Walls::Thick ? uniform(2, 5) : (uniform(0, 1) < 0.5f ? 0.0f : uniform(0.5f, 2));
        const float x2 = x + length * std::cos(angle);
        const float y2 = y + length * std::sin(angle);
        const float reach = thickness / 2;
        if (std::hypot(x - centreX, y - centreY) - reach > clear && std::hypot(x2 - centreX, y2 - centreY) - reach > clear) {
            robot.world.shapes.push_back({ShapeKind::Wall, x, y, x2, y2, thickness});
        }
    }
    return robot;
}

// The circling robot among 10 thick walls, four of them set round its circle so that
// the footprint's outer corners (29.5 cm from the circle's centre) brush them: a contact
// with a wall about once a second, the rest of the time in the open.
inline DriveConfig brushingRobot() {
    DriveConfig robot = circlingRobot(6, Walls::Thick);
    constexpr float kFace = 29.3f;  // cm from the circle's centre
    constexpr float kThickness = 3.0f;
    constexpr float kLength = 20.0f;
    for (int i = 0; i < 4; ++i) {
        const float angle = 0.7853982f + 1.5707964f * static_cast<float>(i);
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float x = kArenaWidth / 2 + (kFace + kThickness / 2) * c;
        const float y = kArenaHeight / 2 + (kFace + kThickness / 2) * s;
        robot.world.shapes.push_back(
            {ShapeKind::Wall, x + s * kLength / 2, y - c * kLength / 2, x - s * kLength / 2, y + c * kLength / 2,
             kThickness});
    }
    return robot;
}

inline double median(std::vector<double> times) {
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

template <class Work>
double secondsOf(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Median wall-clock seconds of `repeats` runs of `work`, after one run to warm up.
template <class Work>
double medianSeconds(int repeats, Work&& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        times.push_back(secondsOf(work));
    }
    return median(std::move(times));
}

// The same for two pieces of work timed in alternate rounds, so that a ratio of the two
// sees one machine state (a shared machine's load moves between rounds, not within one).
template <class WorkA, class WorkB>
std::pair<double, double> alternateMedianSeconds(int repeats, WorkA&& a, WorkB&& b) {
    a();
    b();
    std::vector<double> timesA;
    std::vector<double> timesB;
    for (int i = 0; i < repeats; ++i) {
        timesA.push_back(secondsOf(a));
        timesB.push_back(secondsOf(b));
    }
    return {median(std::move(timesA)), median(std::move(timesB))};
}

struct Row {
    std::string caseName;
    double value;
    std::string unit;
    double ratio = 0;  // 0: no baseline
    std::string against;
};

inline void print(const char* benchmark, const std::vector<Row>& rows) {
    std::printf("[\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("  {\"benchmark\": \"%s\", \"case\": \"%s\", \"value\": %.6g, \"unit\": \"%s\"", benchmark,
                    r.caseName.c_str(), r.value, r.unit.c_str());
        if (r.ratio > 0) {
            std::printf(", \"ratio\": %.4g, \"against\": \"%s\"", r.ratio, r.against.c_str());
        }
        std::printf("}%s\n", i + 1 < rows.size() ? "," : "");
    }
    std::printf("]\n");
}

}  // namespace tessik::sim::bench

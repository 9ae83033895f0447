// Drive simulator costs by wall count, the robot circling clear of the walls (see
// BenchSupport.hpp): one step, and one distance reading, among 10 thick walls and among
// 1000 small scattered ones; and, for scale, a step with no walls at all. Then what
// contacts cost: a step of the robot brushing walls about once a second on its circle,
// and a dear 0.05 s step while pushing into a wall. Also what making a simulator costs
// among 10,000 walls that each cross a 1000 cm arena corner to corner, against 10,000
// short ones there.
// Prints its rows as a JSON list; `--quick` runs fewer steps.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "BenchSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"

namespace {

using namespace tessik::sim;
using namespace tessik::sim::bench;

DriveSimulator circling(DriveConfig robot) {
    DriveSimulator sim(std::move(robot));
    sim.setMotorPercent(0, kLeftPercent);
    sim.setMotorPercent(1, kRightPercent);
    for (int i = 0; i < 50; ++i) {
        sim.step(kStep);  // up to speed
    }
    return sim;
}

// Nanoseconds per step over `steps` steps (every repeat goes on round the same circle).
double stepNanoseconds(DriveConfig robot, int steps) {
    DriveSimulator sim = circling(std::move(robot));
    const double seconds = medianSeconds(5, [&] {
        for (int i = 0; i < steps; ++i) {
            sim.step(kStep);
        }
        gSink = static_cast<unsigned>(sim.pose().x);
    });
    return seconds / steps * 1e9;
}

// Nanoseconds per distance reading, both sensors read at each of `steps` poses round the
// circle (the poses are made first and are not timed).
double readNanoseconds(int walls, Walls kind, int steps) {
    DriveSimulator sim = circling(circlingRobot(walls, kind));
    std::vector<SimPose> poses;
    for (int i = 0; i < steps; ++i) {
        sim.step(kStep);
        poses.push_back(sim.pose());
    }
    const double seconds = medianSeconds(5, [&] {
        unsigned sink = 0;
        for (const SimPose& pose : poses) {
            sim.placeAt(pose);
            sink += sim.analogValue(kLeftSensor).value_or(0) + sim.analogValue(kRightSensor).value_or(0);
        }
        gSink = sink;
    });
    DriveSimulator placing = circling(circlingRobot(walls, kind));
    const double placeSeconds = medianSeconds(5, [&] {
        for (const SimPose& pose : poses) {
            placing.placeAt(pose);
        }
        gSink = static_cast<unsigned>(placing.pose().x);
    });
    return (seconds - placeSeconds) / (2.0 * steps) * 1e9;
}

// A dear 0.05 s step, in nanoseconds: the 99th percentile of the steps in contact of a
// robot at full speed pushed against a wall 20 degrees off head-on, sliding and squaring
// up against it (a percentile rather than the dearest, which on a shared machine is
// whatever else ran then).
double dearContactStep(int steps) {
    DriveConfig robot;
    robot.world = {kArenaWidth, kArenaHeight, {}};
    robot.startPoses.push_back({"wall", {kArenaWidth / 2, kArenaHeight - 20, 1.2217305f}});
    std::vector<double> took;
    for (int repeat = 0; repeat < 6; ++repeat) {
        DriveSimulator sim(robot);
        sim.setMotorPercent(0, 100);
        sim.setMotorPercent(1, 100);
        for (int i = 0; i < steps; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            sim.step(0.05f);
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
            if (repeat > 0 && sim.touching()) {  // the first repeat warms up
                took.push_back(ns);
            }
        }
        gSink = static_cast<unsigned>(sim.pose().x);
    }
    if (took.empty()) {
        return 0;
    }
    const auto at = took.begin() + static_cast<std::ptrdiff_t>(took.size() * 99 / 100);
    std::nth_element(took.begin(), at, took.end());
    return *at;
}

// 10,000 walls in a 1000 cm square arena: along its diagonals (each one's bounds cover
// the arena), or short ones (2-6 cm) scattered over it.
DriveConfig tenThousandWalls(bool crossing) {
    constexpr int kCount = 10'000;
    constexpr float kSize = 1000;
    DriveConfig robot;
    robot.world = {kSize, kSize, {}};
    std::mt19937 engine(42);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    for (int i = 0; i < kCount; ++i) {
        if (crossing) {
            const float offset = static_cast<float>(i) / kCount;
            const float y1 = i % 2 == 0 ? offset : kSize - offset;
            robot.world.shapes.push_back({ShapeKind::Wall, 0, y1, kSize, kSize - y1, 0});
        } else {
            const float x = uniform(0, kSize);
            const float y = uniform(0, kSize);
            const float angle = uniform(-3.14f, 3.14f);
            const float length = uniform(2, 6);
            robot.world.shapes.push_back(
                {ShapeKind::Wall, x, y, x + length * std::cos(angle), y + length * std::sin(angle), 0});
        }
    }
    return robot;
}

// Milliseconds to make a simulator of `robot` (its walls prepared for the steps).
double makeMilliseconds(const DriveConfig& robot) {
    return medianSeconds(5, [&] { gSink = static_cast<unsigned>(DriveSimulator(robot).pose().x); }) * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int steps = quick ? 1000 : 10000;
    std::vector<Row> rows;

    const std::string ten = "one step, 10 thick walls";
    const double noWalls = stepNanoseconds(circlingRobot(0, Walls::Thick), steps);
    const double tenWalls = stepNanoseconds(circlingRobot(10, Walls::Thick), steps);
    const double thousandWalls = stepNanoseconds(circlingRobot(1000, Walls::Small), steps);
    const double brushing = stepNanoseconds(brushingRobot(), steps);
    rows.push_back({"one step, no walls", noWalls, "ns/step", noWalls / tenWalls, ten});
    rows.push_back({ten, tenWalls, "ns/step", 0, ""});
    rows.push_back({"one step, 1000 small scattered walls", thousandWalls, "ns/step", thousandWalls / tenWalls, ten});
    rows.push_back({"one step, 10 thick walls brushed about once a second", brushing, "ns/step", brushing / tenWalls, ten});
    rows.push_back({"simulated s per wall s, 10 thick walls brushed about once a second", kStep / (brushing * 1e-9),
                    "sim s/s", 0, ""});
    rows.push_back({"0.05 s step pushing into a wall, 99th percentile", dearContactStep(quick ? 40 : 200), "ns/step", 0,
                    ""});

    const std::string tenRead = "distance read, 10 thick walls";
    const double tenReads = readNanoseconds(10, Walls::Thick, steps / 5);
    const double thousandReads = readNanoseconds(1000, Walls::Small, steps / 5);
    rows.push_back({tenRead, tenReads, "ns/read", 0, ""});
    rows.push_back({"distance read, 1000 small scattered walls", thousandReads, "ns/read", thousandReads / tenReads,
                    tenRead});

    const std::string shortWalls = "make a simulator, 10,000 short walls";
    const double shortMs = makeMilliseconds(tenThousandWalls(false));
    const double crossingMs = makeMilliseconds(tenThousandWalls(true));
    rows.push_back({shortWalls, shortMs, "ms", 0, ""});
    rows.push_back({"make a simulator, 10,000 walls crossing the arena", crossingMs, "ms", crossingMs / shortMs, shortWalls});
    print("drive_sim", rows);
    return 0;
}

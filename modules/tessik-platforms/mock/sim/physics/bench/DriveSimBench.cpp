// Drive simulator throughput: simulated seconds per wall-clock second in a walled arena
// with two distance sensors read every step, and the cost of one step by wall count.
// Prints its rows as a JSON list; `--quick` runs fewer steps.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"

namespace {

using namespace tessik::sim;

constexpr float kArenaWidth = 240;
constexpr float kArenaHeight = 120;
constexpr float kStep = 0.02f;  // s, a 50 Hz control loop
constexpr std::uint8_t kLeftSensor = 0;
constexpr std::uint8_t kRightSensor = 1;

// Results land here so the optimiser cannot drop the work that made them.
volatile unsigned gSink = 0;

// A two-wheeled robot in the middle of the arena with `walls` thick walls around it,
// driving at full speed on a gentle curve so that it keeps meeting walls.
DriveSimulator makeRobot(int walls) {
    DriveConfig robot;
    robot.world = {kArenaWidth, kArenaHeight, {}};
    robot.sensors[kLeftSensor] = {SensorKind::DistanceSensor, "front left", 9, 5, 0, 0, 0.4f, 80};
    robot.sensors[kRightSensor] = {SensorKind::DistanceSensor, "front right", 9, -5, 0, 0, -0.4f, 80};
    const SimPose start{kArenaWidth / 2, kArenaHeight / 2, 0};
    std::mt19937 engine(42);
    auto uniform = [&engine](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    while (static_cast<int>(robot.world.shapes.size()) < walls) {
        const float x = uniform(0, kArenaWidth);
        const float y = uniform(0, kArenaHeight);
        const float angle = uniform(-3.14f, 3.14f);
        const float length = uniform(20, 60);
        const WorldShape shape{ShapeKind::Wall, x, y, x + length * std::cos(angle), y + length * std::sin(angle),
                               uniform(2, 5)};
        // Keep the start clear so every run begins free to move.
        bool blocksStart = false;
        SimWorld single{0, 0, {shape}};
        for (const WorldShape& segment : collisionSegments(single)) {
            blocksStart = blocksStart || footprintContact(start, robot, segment).hit;
        }
        if (!blocksStart) {
            robot.world.shapes.push_back(shape);
        }
    }
    robot.startPoses.push_back({"centre", start});
    DriveSimulator sim(robot);
    sim.setMotorPercent(0, 100);
    sim.setMotorPercent(1, 90);
    return sim;
}

// Wall-clock seconds for `steps` steps, reading both sensors after each one when asked.
double timeSteps(DriveSimulator& sim, int steps, bool readSensors) {
    unsigned sink = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        sim.step(kStep);
        if (readSensors) {
            sink += sim.analogValue(kLeftSensor).value_or(0) + sim.analogValue(kRightSensor).value_or(0);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    gSink = sink + static_cast<unsigned>(sim.pose().x);
    return std::chrono::duration<double>(end - begin).count();
}

struct Row {
    std::string caseName;
    double value;
    std::string unit;
    double ratio = 0;  // 0: no baseline
    std::string against;
};

void print(const std::vector<Row>& rows) {
    std::printf("[\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("  {\"benchmark\": \"drive_sim\", \"case\": \"%s\", \"value\": %.6g, \"unit\": \"%s\"",
                    r.caseName.c_str(), r.value, r.unit.c_str());
        if (r.ratio > 0) {
            std::printf(", \"ratio\": %.4g, \"against\": \"%s\"", r.ratio, r.against.c_str());
        }
        std::printf("}%s\n", i + 1 < rows.size() ? "," : "");
    }
    std::printf("]\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int steps = quick ? 2000 : 50000;
    std::vector<Row> rows;

    DriveSimulator arena = makeRobot(10);
    const double seconds = timeSteps(arena, steps, true);
    rows.push_back({"two-wheel full speed, 240x120 arena, 10 thick walls, 2 distance sensors per step",
                    steps * static_cast<double>(kStep) / seconds, "sim s / wall s", 0, ""});

    double baseline = 0;
    for (int walls : {0, 10, 40, 160}) {
        DriveSimulator sim = makeRobot(walls);
        const double nanoseconds = timeSteps(sim, steps, false) / steps * 1e9;
        if (walls == 0) {
            baseline = nanoseconds;
        }
        rows.push_back({"one step, " + std::to_string(walls) + " thick walls", nanoseconds, "ns/step",
                        walls == 0 ? 0 : nanoseconds / baseline, "one step, 0 thick walls"});
    }
    print(rows);
    return 0;
}

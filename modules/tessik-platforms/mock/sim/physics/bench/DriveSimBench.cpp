// Drive simulator costs by wall count, the robot circling clear of the walls (see
// BenchSupport.hpp): one step, and one distance reading, among 10 thick walls and among
// 1000 small scattered ones; and, for scale, a step with no walls at all.
// Prints its rows as a JSON list; `--quick` runs fewer steps.

#include <cstring>

#include "BenchSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"

namespace {

using namespace tessik::sim;
using namespace tessik::sim::bench;

constexpr float kStep = 0.02f;  // s, a 50 Hz control loop

volatile unsigned gSink = 0;  // results land here so the optimiser keeps the work

DriveSimulator circling(int walls, Walls kind) {
    DriveSimulator sim(circlingRobot(walls, kind));
    sim.setMotorPercent(0, kLeftPercent);
    sim.setMotorPercent(1, kRightPercent);
    for (int i = 0; i < 50; ++i) {
        sim.step(kStep);  // up to speed
    }
    return sim;
}

// Nanoseconds per step over `steps` steps (every repeat goes on round the same circle).
double stepNanoseconds(int walls, Walls kind, int steps) {
    DriveSimulator sim = circling(walls, kind);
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
    DriveSimulator sim = circling(walls, kind);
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
    DriveSimulator placing = circling(walls, kind);
    const double placeSeconds = medianSeconds(5, [&] {
        for (const SimPose& pose : poses) {
            placing.placeAt(pose);
        }
        gSink = static_cast<unsigned>(placing.pose().x);
    });
    return (seconds - placeSeconds) / (2.0 * steps) * 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int steps = quick ? 1000 : 10000;
    std::vector<Row> rows;

    const std::string ten = "one step, 10 thick walls";
    const double noWalls = stepNanoseconds(0, Walls::Thick, steps);
    const double tenWalls = stepNanoseconds(10, Walls::Thick, steps);
    const double thousandWalls = stepNanoseconds(1000, Walls::Small, steps);
    rows.push_back({"one step, no walls", noWalls, "ns/step", noWalls / tenWalls, ten});
    rows.push_back({ten, tenWalls, "ns/step", 0, ""});
    rows.push_back({"one step, 1000 small scattered walls", thousandWalls, "ns/step", thousandWalls / tenWalls, ten});

    const std::string tenRead = "distance read, 10 thick walls";
    const double tenReads = readNanoseconds(10, Walls::Thick, steps / 5);
    const double thousandReads = readNanoseconds(1000, Walls::Small, steps / 5);
    rows.push_back({tenRead, tenReads, "ns/read", 0, ""});
    rows.push_back({"distance read, 1000 small scattered walls", thousandReads, "ns/read", thousandReads / tenReads,
                    tenRead});
    print("drive_sim", rows);
    return 0;
}

// What objects cost the simulator: a robot pushing a box the whole time (along a
// 240 x 120 cm arena, then against a row of 10 thick walls) among 20 objects, the other
// 19 at rest, as simulated seconds per wall-clock second at a 50 Hz loop; and one step of
// the same among 200 objects against among 20, in alternate rounds, to show what objects
// at rest cost.
// Prints its rows as a JSON list; `--quick` runs fewer steps.

#include <cstring>

#include "BenchSupport.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/WorldObject.hpp"

namespace {

using namespace tessik::sim;
using namespace tessik::sim::bench;

// A 240 x 120 cm arena with 10 thick walls in a row across its middle's far end, a box
// ahead of the robot, which pushes it along the arena and then holds it against the
// walls, and `resting` small boxes in bands along the top and bottom, out of the way.
DriveConfig pushingRobot(int resting) {
    DriveConfig robot = circlingRobot(0, Walls::Thick);
    for (int i = 0; i < 10; ++i) {
        const float y = 12.0f + 10.0f * static_cast<float>(i);
        robot.world.shapes.push_back({ShapeKind::Wall, 200.0f, y, 200.0f, y + 8.0f, 3.0f});
    }
    robot.startPoses = {{"push", {20.0f, kArenaHeight / 2, 0.0f}}};
    robot.world.objects.push_back({.start = {45.0f, kArenaHeight / 2, 0.0f}, .length = 8.0f, .width = 8.0f});
    for (int i = 0; i < resting; ++i) {
        const float x = 10.0f + 11.0f * static_cast<float>(i % 20);
        const float row = 4.0f * static_cast<float>(i / 20 % 5);
        robot.world.objects.push_back(
            {.start = {x, i < 100 ? 3.0f + row : kArenaHeight - 3.0f - row, 0.0f}, .length = 3.0f, .width = 3.0f});
    }
    return robot;
}

DriveSimulator pushing(int resting) {
    DriveSimulator sim(pushingRobot(resting));
    sim.setMotorPercent(0, 50);
    sim.setMotorPercent(1, 50);
    for (int i = 0; i < 100; ++i) {
        sim.step(kStep);  // up to speed and pushing the box; the resting ones asleep
    }
    return sim;
}

// Nanoseconds a step among 20 objects and among 200, in alternate rounds of `steps`.
std::pair<double, double> stepNanoseconds(int rounds, int steps) {
    DriveSimulator twenty = pushing(19);
    DriveSimulator twoHundred = pushing(199);
    const auto batch = [steps](DriveSimulator& sim) {
        return [&sim, steps] {
            for (int i = 0; i < steps; ++i) {
                sim.step(kStep);
            }
            gSink = static_cast<unsigned>(sim.state.objects.front().pose.x);
        };
    };
    const auto [a, b] = alternateMedianSeconds(rounds, batch(twenty), batch(twoHundred));
    return {a / steps * 1e9, b / steps * 1e9};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::vector<Row> rows;
    const std::string twenty = "one step pushing a box, 10 walls, 20 objects";
    const auto [withTwenty, withTwoHundred] = quick ? stepNanoseconds(5, 100) : stepNanoseconds(25, 1000);
    rows.push_back({"simulated s per wall s pushing a box, 10 walls, 20 objects", kStep / (withTwenty * 1e-9),
                    "sim s/s", 0, ""});
    rows.push_back({twenty, withTwenty, "ns/step", 0, ""});
    rows.push_back({"one step pushing a box, 10 walls, 200 objects", withTwoHundred, "ns/step",
                    withTwoHundred / withTwenty, twenty});
    print("sim_objects", rows);
    return 0;
}

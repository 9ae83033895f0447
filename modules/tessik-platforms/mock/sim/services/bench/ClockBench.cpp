// Simulated seconds per wall-clock second on the virtual clock: a Simulation attached to
// the mock hardware state, its motors commanded through the state, stepped by
// VirtualClock::advance in 0.05 s slices (as a robot program's test runs it), the robot
// circling clear of 10 thick walls or of 1000 small scattered ones (see BenchSupport.hpp).
// Also what reading a scripted analog input costs after 100,000 scripted values have
// played, against after 10. Prints its rows as a JSON list; `--quick` simulates less.

#include <cstring>

#include "BenchSupport.hpp"
#include "sim/services/ScriptedInputs.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/VirtualClock.hpp"
#include "state/MockHardwareState.hpp"

namespace {

using namespace tessik::sim;
using namespace tessik::sim::bench;
using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;

// Simulated seconds per wall second, `seconds` of driving per repeat.
double rate(int walls, Walls kind, double seconds) {
    Simulation simulation(circlingRobot(walls, kind));
    const auto clock = VirtualClock::create();
    simulation.attach(clock);
    auto& state = MockHardwareState::instance();
    state.setMotorCommand(0, MotorDirection::Forward, kLeftPercent * 4);  // duty 0-400
    state.setMotorCommand(1, MotorDirection::Forward, kRightPercent * 4);
    const double wall = medianSeconds(5, [&] { clock->advance(seconds); });
    simulation.detach();
    return seconds / wall;
}

volatile unsigned gSink = 0;

// Nanoseconds per read of a scripted analog port once `values` values (one per 1 ms) have played.
double scriptedReadNanoseconds(int values) {
    ScriptedInputs inputs;
    for (int i = 0; i < values; ++i) {
        inputs.setAnalog(0, i % 1024, i * 0.001);
    }
    inputs.advance(static_cast<float>(values) * 0.001f + 1.0f);
    constexpr int kReads = 100'000;
    const double seconds = medianSeconds(5, [&] {
        unsigned sink = 0;
        for (int i = 0; i < kReads; ++i) {
            sink += inputs.analog(0).value_or(0);
        }
        gSink = sink;
    });
    return seconds / kReads * 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const double seconds = quick ? 50.0 : 500.0;
    const std::string ten = "clock.advance, 240x120 arena, 10 thick walls, motors driving";
    const double tenWalls = rate(10, Walls::Thick, seconds);
    const double thousandWalls = rate(1000, Walls::Small, seconds);
    const double fewValues = scriptedReadNanoseconds(10);
    const double manyValues = scriptedReadNanoseconds(100'000);
    print("sim_clock", {{ten, tenWalls, "sim s / wall s", 0, ""},
                        {"clock.advance, 240x120 arena, 1000 small scattered walls, motors driving", thousandWalls,
                         "sim s / wall s", thousandWalls / tenWalls, ten},
                        {"scripted analog read, after 10 values", fewValues, "ns/read", 0, ""},
                        {"scripted analog read, after 100,000 values", manyValues, "ns/read", manyValues / fewValues,
                         "scripted analog read, after 10 values"}});
    return 0;
}

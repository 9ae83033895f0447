// The drive simulator behind the mock hardware state: a random robot in a random world
// (arena, thin and thick walls, floor lines, sensor mounts), driven by random motor
// commands and stepped by a clock that jumps forward, stands still or goes back.
//
// Invariants, for every robot whose numbers lie in the ranges below (finite, and a
// viscous friction that the explicit step integrates stably at the state's 0.05 s cap),
// under speed, velocity and position commands: the pose stays finite with its heading
// in [-pi, pi]; the odometry view keeps its heading in range; the IMU's outputs stay
// finite; sensor readings are 10-bit; each step appends one trail pose; and a
// robot at least 2 cm wide turning about its centre never leaves a bare arena.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <fuzzer/FuzzedDataProvider.h>

#include "Require.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"
#include "state/MockHardwareState.hpp"

using namespace tessik::sim;
using tessik::fuzz::require;
using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;

namespace {

constexpr float kPi = 3.1415927f;

float real(FuzzedDataProvider& in, float lo, float hi) { return in.ConsumeFloatingPointInRange(lo, hi); }

std::uint8_t wheelPort(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<std::uint8_t>(0, 3); }

DriveConfig robot(FuzzedDataProvider& in) {
    DriveConfig config;
    config.footprintWidth = real(in, 0, 60);
    config.footprintLength = real(in, 0, 60);
    config.pivotX = real(in, -20, 20);
    config.pivotY = real(in, -20, 20);
    config.wheelRadius = real(in, 0, 0.1f);
    config.trackWidth = real(in, 0, 0.5f);
    config.wheelBase = real(in, 0, 0.5f);
    config.layout = static_cast<DriveLayout>(in.ConsumeIntegral<std::uint8_t>());  // all but 1 are two-wheeled
    config.leftPort = wheelPort(in);
    config.rightPort = wheelPort(in);
    config.leftReversed = in.ConsumeBool();
    config.rightReversed = in.ConsumeBool();
    for (std::size_t i = 0; i < 4; ++i) {
        config.wheelPorts[i] = wheelPort(in);
        config.wheelReversed[i] = in.ConsumeBool();
    }
    config.maxWheelRate = real(in, -100, 100);
    config.motorTimeConstant = real(in, 0, 1);
    config.radPerTick = real(in, 0, 0.01f);
    config.ticksPerSecondPerBemf = real(in, 0, 10);
    config.viscousFriction = real(in, 0, 20);
    config.coulombFriction = real(in, 0, 10);
    config.bemfNoiseScale = real(in, -1, 5);
    config.bemfNoiseMean = real(in, -1, 1);
    config.bemfNoiseStddev = real(in, 0, 2);
    config.seed = in.ConsumeIntegral<std::uint32_t>();
    return config;
}

void world(FuzzedDataProvider& in, DriveConfig& config) {
    config.world.width = real(in, -10, 400);
    config.world.height = real(in, -10, 400);
    for (int shapes = in.ConsumeIntegralInRange(0, 12); shapes > 0; --shapes) {
        config.world.shapes.push_back({static_cast<ShapeKind>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2)),
                                       real(in, -50, 450), real(in, -50, 450), real(in, -50, 450),
                                       real(in, -50, 450), real(in, -5, 20)});
    }
    for (int mounts = in.ConsumeIntegralInRange(0, 6); mounts > 0; --mounts) {
        SensorMount mount;
        mount.kind = static_cast<SensorKind>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2));
        mount.mountX = real(in, -30, 30);
        mount.mountY = real(in, -30, 30);
        mount.mountAngle = real(in, -10, 10);
        mount.range = real(in, 0, 500);
        config.sensors[in.ConsumeIntegralInRange<std::uint8_t>(0, 7)] = mount;
    }
}

// The one case where escaping is ruled out: a bare arena, a footprint that no 1 cm
// increment can jump across, turning about its own centre, and room to turn.
bool escapeIsRuledOut(const DriveConfig& config, const SimPose& start) {
    if (!config.world.shapes.empty() || config.pivotX != 0.0f || config.pivotY != 0.0f ||
        config.footprintWidth < 2.0f || config.footprintLength < 2.0f) {
        return false;
    }
    const float reach = std::hypot(config.footprintWidth, config.footprintLength) / 2.0f;
    return start.x - reach > 0.0f && start.x + reach < config.world.width && start.y - reach > 0.0f &&
           start.y + reach < config.world.height;
}

double clockSeconds = 0.0;  // the time source of the state while an input runs

void command(FuzzedDataProvider& in, MockHardwareState& state) {
    const auto port = in.ConsumeIntegralInRange<std::uint8_t>(0, 5);  // 4 and 5 must change nothing
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            state.setMotorCommand(port, static_cast<MotorDirection>(in.ConsumeIntegralInRange<std::uint8_t>(0, 3)),
                                  in.ConsumeIntegral<std::uint32_t>());
            break;
        case 1:
            state.setMotorVelocity(port, in.ConsumeIntegralInRange<std::int32_t>(-10000, 10000));
            break;
        case 2: {
            const auto velocity = in.ConsumeIntegralInRange<std::int32_t>(-10000, 10000);
            const auto goal = in.ConsumeIntegral<std::int32_t>();
            in.ConsumeBool() ? state.moveMotorToPosition(port, velocity, goal)
                             : state.moveMotorRelative(port, velocity, goal);
            break;
        }
        default:
            clockSeconds += real(in, -0.1f, 1.0f);
    }
}

void checkReadings(MockHardwareState& state) {
    for (std::uint8_t port = 0; port < 6; ++port) {
        require(state.analogValue(port) <= 1023, "an analog reading is a 10-bit value");
    }
    for (std::uint8_t port = 0; port < 4; ++port) {
        state.motorPosition(port);  // saturate rather than overflow: checked by the sanitizers
        state.motorBemf(port);
    }
    require(std::isfinite(state.gyroZ()), "the z gyro reads a finite turn rate");
    for (std::uint8_t port = 0; port < 6; ++port) {
        state.motorMoveDone(port);
    }
    require(std::isfinite(state.imuHeading()), "the IMU's heading stays finite");
    for (const float axis : state.linearAcceleration()) {
        require(std::isfinite(axis), "the IMU's acceleration stays finite");
    }
    for (const float axis : state.integratedVelocity()) {
        require(std::isfinite(axis), "the IMU's integrated velocity stays finite");
    }
    const SimPose odometry = state.odometryPose();
    require(odometry.heading >= -kPi && odometry.heading <= kPi, "the odometry heading stays in [-pi, pi]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    DriveConfig config = robot(in);
    world(in, config);
    const SimPose start{real(in, -100, 500), real(in, -100, 500), real(in, -100, 100)};
    const bool mustStayInArena = escapeIsRuledOut(config, start);

    auto owned = std::make_unique<DriveSimulator>(config);
    DriveSimulator& sim = *owned;
    sim.placeAt(start);
    auto& state = MockHardwareState::instance();
    clockSeconds = 0.0;
    state.setTimeSource([] { return clockSeconds; });
    state.setAutoStepEnabled(true);
    state.attachSimulator(std::move(owned));
    state.resetOdometryOrigin();

    double lastSeen = clockSeconds;
    for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
        command(in, state);
        std::size_t trailBefore = 0;
        state.withSimulator([&](auto*) { trailBefore = sim.state.trail.size(); });
        const std::size_t steps = clockSeconds > lastSeen ? 1 : 0;  // only a forward clock steps
        lastSeen = clockSeconds;
        checkReadings(state);  // the first read steps the simulator, the others find no time passed
        state.withSimulator([&](auto*) {
            const SimPose pose = sim.pose();
            require(std::isfinite(pose.x) && std::isfinite(pose.y), "the pose stays finite");
            require(pose.heading >= -kPi && pose.heading <= kPi, "the heading stays in [-pi, pi]");
            require(std::isfinite(sim.yawRate()), "the turn rate stays finite");
            require(sim.state.trail.size() == trailBefore + steps, "each forward move of the clock is one step");
            if (mustStayInArena) {
                require(pose.x >= 0.0f && pose.x <= config.world.width && pose.y >= 0.0f &&
                            pose.y <= config.world.height,
                        "a robot in a bare arena stays inside it");
            }
            for (std::uint8_t port = 0; port < 8; ++port) {
                if (const auto value = sim.analogValue(port)) {
                    require(*value <= 1023, "a simulated reading is a 10-bit value");
                }
            }
        });
    }

    state.setAutoStepEnabled(false);
    state.detachSimulator();
    return 0;
}

// The drive simulator behind the mock hardware state: a random robot in a random world
// (arena, thin and thick walls, floor lines, sensor mounts), driven by random motor
// commands and stepped by a clock that jumps forward, stands still or goes back.
//
// Invariants, for every robot whose numbers lie in the ranges below (finite, and a
// viscous friction that the explicit step integrates stably at the state's 0.05 s cap),
// under speed, velocity and position commands: the pose stays finite with its heading
// in [-pi, pi]; the odometry view keeps its heading in range; the IMU's outputs stay
// finite; sensor readings are 10-bit; each step appends one trail pose (up to the
// trail's limit); a robot at least 2 cm wide turning about its centre never leaves a
// bare arena; and a robot put down inside the arena (where there is one) and clear of
// every wall never ends a step more than
// 0.01 cm inside one, nor, with a footprint of at least 1 cm a side, passes through one
// (its centre's way, on steps that turn little, crosses no wall), and reads as touching
// exactly when a wall is that close.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <fuzzer/FuzzedDataProvider.h>

#include "Require.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"
#include "sim/physics/Separation.hpp"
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

// Whether the footprint at `pose` lies within the arena, or there is none. The arena's
// sides hold a robot in: outside them counts as inside a wall.
bool insideArena(const DriveConfig& config, const SimPose& pose) {
    if (!(config.world.width > 0.0f && config.world.height > 0.0f)) {
        return true;
    }
    const Bounds box = footprintBounds(footprintBox(pose, config));
    return box.minX >= 0.0f && box.minY >= 0.0f && box.maxX <= config.world.width && box.maxY <= config.world.height;
}

// How deep the footprint at `pose` reaches into the deepest wall (0 or less: clear).
float deepestOverlap(const DriveSimulator& sim, const SimPose& pose, float grow = 0.0f) {
    const FootprintBox box = footprintBox(pose, sim.config);
    float deepest = -1.0f;
    for (const WallBox& wall : sim.walls().walls()) {
        deepest = std::max(deepest, overlapDepth(box, wall, grow));
    }
    return deepest;
}

float cross(float ox, float oy, float ax, float ay, float bx, float by) {
    return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

// Whether the footprint's centre went straight through a wall segment between two poses.
bool centrePassedAWall(const DriveSimulator& sim, const SimPose& before, const SimPose& after) {
    const FootprintBox a = footprintBox(before, sim.config);
    const FootprintBox b = footprintBox(after, sim.config);
    for (const WallSegment& segment : sim.walls().segments()) {
        const WorldShape& s = segment.shape;
        const float abc = cross(a.centerX, a.centerY, b.centerX, b.centerY, s.x1, s.y1);
        const float abd = cross(a.centerX, a.centerY, b.centerX, b.centerY, s.x2, s.y2);
        const float cda = cross(s.x1, s.y1, s.x2, s.y2, a.centerX, a.centerY);
        const float cdb = cross(s.x1, s.y1, s.x2, s.y2, b.centerX, b.centerY);
        if (((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0))) {
            return true;
        }
    }
    return false;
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
    const bool startsClear = deepestOverlap(sim, sim.pose()) <= 0.0f && insideArena(config, sim.pose());
    const bool describable = config.footprintWidth >= 1.0f && config.footprintLength >= 1.0f;
    SimPose previous = sim.pose();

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
            require(sim.state.trail.size() == std::min(trailBefore + steps, sim.state.trail.limit()) ||
                        sim.state.trail.stride() > 1,
                    "each forward move of the clock is one step");
            if (startsClear) {
                require(deepestOverlap(sim, pose) <= 0.01f, "a step ends no deeper than 0.01 cm inside a wall");
                // Footprints thinner than a robot description accepts (1 cm) are slivers that
                // the swept-area test is not meant for.
                require(!describable || std::fabs(wrapAngle(pose.heading - previous.heading)) >= 0.2f ||
                            !centrePassedAWall(sim, previous, pose),
                        "no step passes through a wall");
            }
            require(sim.touching() == (deepestOverlap(sim, pose, kContactTolerance) >= 0.0f),
                    "touching means a wall within the contact tolerance");
            previous = pose;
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

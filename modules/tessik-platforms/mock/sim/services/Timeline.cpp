#include "sim/services/Timeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sim/physics/Sensors.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace tessik::sim {

namespace {

// What the port's motor is driven at now: a position move toward its goal at its speed
// (nothing once on the goal), else the commanded target.
float commandRate(DriveSimulator& simulator, std::uint8_t port) {
    const PositionMove& move = simulator.state.moves[port];
    if (!move.active) {
        return simulator.state.targetRate[port];
    }
    const std::int32_t ticks = simulator.motorPosition(port);
    return ticks == move.goal ? 0.0f : std::copysign(move.speed, static_cast<float>(move.goal - ticks));
}

// The digital inputs that answer (high 16 bits) and their values (low 16 bits): scripted
// ones, else bump sensors. Looked at only where there are any, as most runs have none.
std::uint32_t digitalState(DriveSimulator& simulator, const ScriptedInputs& inputs) {
    if (!inputs.scriptsDigital() && simulator.config.bumpers.empty()) {
        return 0;
    }
    std::uint32_t known = 0;
    std::uint32_t values = 0;
    for (std::uint8_t port = 0; port < kDigitalPorts; ++port) {
        auto value = inputs.digital(port);
        if (!value && simulator.config.bumpers.contains(port)) {
            value = simulator.digitalValue(port);
        }
        if (value) {
            known |= 1u << port;
            values |= *value ? 1u << port : 0u;
        }
    }
    return known << kDigitalPorts | values;
}

TimelineSample takeSample(DriveSimulator& simulator, const ScriptedInputs& inputs) {
    TimelineSample s;
    s.time = simulator.state.time;
    s.pose = simulator.state.pose;
    s.motorRates = simulator.state.targetRate;
    const DrivenWheels wheels = drivenWheels(simulator.config);
    for (std::uint8_t port = 0; port < kMotorPorts; ++port) {
        s.commandRates[port] = commandRate(simulator, port);
        s.encoders[port] = simulator.motorPosition(port);
        // The lowest-numbered wheel of the port, as its encoder reads.
        for (std::size_t wheel = wheels.count; wheel-- > 0;) {
            if (wheels.ports[wheel] == port) {
                s.wheelRates[port] = simulator.state.wheelRate[wheel];
            }
        }
    }
    s.imuHeading = simulator.imu().heading;
    const std::uint32_t digital = digitalState(simulator, inputs);
    s.digitalKnown = static_cast<std::uint16_t>(digital >> kDigitalPorts);
    s.digitalValues = static_cast<std::uint16_t>(digital);
    s.objects.reserve(simulator.state.objects.size());
    for (const ObjectState& object : simulator.state.objects) {
        s.objects.push_back(object.pose);
    }
    const DriveConfig& robot = simulator.config;
    // The simulator's own wall index: building one per sample would cost more than the
    // steps between samples in a world of many walls.
    const WallGeometry& walls = simulator.walls();
    for (const auto& [port, mount] : robot.sensors) {
        if (port >= kTimelinePorts) {
            continue;
        }
        SensorSample& out = s.sensors[port];
        std::optional<std::uint16_t> reading;
        if (mount.kind == SensorKind::DistanceSensor) {
            out.reach = distanceReach(robot, walls, s.pose, mount);  // one ray for the reach and the reading
            if (!simulator.objectOutlines().empty()) {
                out.reach = std::min(out.reach, distanceReach(robot, simulator.objectOutlines(), s.pose, mount));
            }
            reading = distanceReading(out.reach, mount.range);
        } else {
            reading = sensorReading(robot, walls, s.pose, port);
        }
        out.mounted = reading.has_value();
        out.reading = reading.value_or(0);
    }
    return s;
}

}  // namespace

Timeline::Timeline(DriveSimulator& simulator, const ScriptedInputs& inputs) : inputs(inputs) {
    taken.reserve(kMaxSamples);
    taken.push_back(takeSample(simulator, inputs));
    contactsSeen = simulator.state.contactLog.count();
}

TimelineSample Timeline::now(DriveSimulator& simulator) const { return takeSample(simulator, inputs); }

void Timeline::stepped(DriveSimulator& simulator) {
    const double time = simulator.state.time;
    const TimelineSample& last = taken.back();
    const bool contact = simulator.state.contactLog.count() != contactsSeen;
    const bool inputsChanged =
        digitalState(simulator, inputs) != (std::uint32_t{last.digitalKnown} << kDigitalPorts | last.digitalValues);
    // Small tolerance: a clock's equal slices add up to the interval with rounding.
    const bool due = time + 1e-9 >= nextAt;
    if (!due && !contact && !inputsChanged) {
        return;
    }
    TimelineSample sample = takeSample(simulator, inputs);
    sample.event = !due;
    contactsSeen = simulator.state.contactLog.count();
    if (due) {
        nextAt = time + every;
    }
    add(std::move(sample));  // last: thinning moves the next regular sample out
}

void Timeline::placing(DriveSimulator& simulator) {
    if (simulator.state.time <= 0.0) {
        return;
    }
    TimelineSample before = takeSample(simulator, inputs);
    before.event = true;
    add(std::move(before));
}

void Timeline::placed(DriveSimulator& simulator) {
    TimelineSample after = takeSample(simulator, inputs);
    if (simulator.state.time <= 0.0) {
        taken.front() = after;  // the run begins where the robot was put before it moved
        return;
    }
    after.placed = true;
    after.event = true;
    add(std::move(after));
}

void Timeline::add(TimelineSample sample) {
    taken.push_back(std::move(sample));
    if (taken.size() >= kMaxSamples) {
        thin();
    }
}

void Timeline::thin() {
    std::size_t events = 0;
    for (const TimelineSample& s : taken) {
        events += s.event ? 1 : 0;
    }
    // Events are kept until they are half of what is held; then every second one goes too.
    const bool keepEvents = events < kMaxSamples / 2;
    std::size_t kept = 1;  // the start stays
    std::size_t regular = 0;
    std::size_t eventIndex = 0;
    for (std::size_t i = 1; i < taken.size(); ++i) {
        const TimelineSample& s = taken[i];
        // A placement keeps the sample before it, so the jump still shows where it left.
        const bool beforePlacement = i + 1 < taken.size() && taken[i + 1].placed;
        const bool keep = s.event ? (keepEvents || s.placed || beforePlacement || eventIndex++ % 2 == 0)
                                  : regular++ % 2 == 1;
        if (keep) {
            taken[kept++] = taken[i];
        }
    }
    taken.resize(kept);
    every *= 2.0;
    double lastRegular = 0.0;
    for (const TimelineSample& s : taken) {
        if (!s.event) {
            lastRegular = s.time;
        }
    }
    nextAt = lastRegular + every;
}

std::vector<TimelineSample> Timeline::samples(DriveSimulator& simulator) const {
    std::vector<TimelineSample> out = taken;
    if (simulator.state.time > out.back().time) {
        out.push_back(takeSample(simulator, inputs));
    }
    return out;
}

}  // namespace tessik::sim

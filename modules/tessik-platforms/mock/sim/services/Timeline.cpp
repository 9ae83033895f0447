#include "sim/services/Timeline.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "sim/physics/Sensors.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace tessik::sim {

Timeline::Timeline(const DriveSimulator& simulator) {
    taken.reserve(kMaxSamples);
    taken.push_back(sample(simulator, 0.0));
}

TimelineSample Timeline::sample(const DriveSimulator& simulator, double at) {
    TimelineSample s;
    s.time = at;
    s.pose = simulator.state.pose;
    s.motorRates = simulator.state.targetRate;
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

void Timeline::stepped(const DriveSimulator& simulator) {
    const double time = simulator.state.time;
    // Small tolerance: a clock's equal slices add up to the interval with rounding.
    if (time + 1e-9 < nextAt) {
        return;
    }
    taken.push_back(sample(simulator, time));
    nextAt = time + every;
    if (taken.size() >= kMaxSamples) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < taken.size(); i += 2) {
            taken[kept++] = taken[i];
        }
        taken.resize(kept);
        every *= 2.0;
        nextAt = taken.back().time + every;
    }
}

std::vector<TimelineSample> Timeline::samples(const DriveSimulator& simulator) const {
    std::vector<TimelineSample> out = taken;
    if (simulator.state.time > out.back().time) {
        out.push_back(sample(simulator, simulator.state.time));
    }
    return out;
}

}  // namespace tessik::sim

#include "sim/services/Timeline.hpp"

#include "sim/physics/Sensors.hpp"
#include "sim/physics/World.hpp"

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
    const DriveConfig& robot = simulator.config;
    std::vector<WorldShape> segments;  // made once, when a distance sensor needs them
    for (const auto& [port, mount] : robot.sensors) {
        if (port >= kTimelinePorts) {
            continue;
        }
        SensorSample& out = s.sensors[port];
        const auto reading = sensorReading(robot, s.pose, port);
        out.mounted = reading.has_value();
        out.reading = reading.value_or(0);
        if (mount.kind == SensorKind::DistanceSensor) {
            const SimPose spot = composePose(s.pose, mount.mountX - robot.pivotX, mount.mountY - robot.pivotY, 0.0f);
            if (segments.empty()) {
                segments = collisionSegments(robot.world);
            }
            out.reach = castRay(spot.x, spot.y, mount.mountAngle + s.pose.heading, mount.range, segments);
        }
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

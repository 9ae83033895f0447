#pragma once
// What an attached simulator did over simulated time, for replays: the pose, the motor
// commands, what every mounted sensor reads and where each object is, sampled at regular simulated times.
//
// Memory is bounded: samples are taken every `interval` seconds (first every step of the
// state's 0.05 s cap or less), and when kMaxSamples are held every second one is dropped
// and the interval doubles, so a run of any length keeps evenly spaced samples over its
// whole time, at least kMaxSamples / 2 of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/SimPose.hpp"

namespace tessik::sim {

inline constexpr std::size_t kTimelinePorts = 6;  // analog ports a sensor can be mounted on
inline constexpr std::size_t kMotorPorts = 4;     // motor ports the simulator has targets for

struct SensorSample {
    bool mounted = false;
    std::uint16_t reading = 0;  // 0-1023, what the sensor reads at that moment
    float reach = 0.0f;         // cm along a distance sensor's ray to what it sees (its range when nothing)
};

struct TimelineSample {
    double time = 0.0;  // simulated seconds since the simulator was made
    SimPose pose;
    std::array<float, kMotorPorts> motorRates{};  // rad/s commanded on each motor port (the wheel target)
    std::array<SensorSample, kTimelinePorts> sensors{};
    std::vector<SimPose> objects{};  // each object's centre and heading, in world.objects order
};

class Timeline {
public:
    static constexpr std::size_t kMaxSamples = 4096;
    static constexpr double kFirstInterval = 0.05;  // s

    // Starts with a sample of `simulator` as it is, at time 0.
    explicit Timeline(const DriveSimulator& simulator);

    // After every step of `simulator`; its own simulated time says when a sample is due.
    void stepped(const DriveSimulator& simulator);

    double interval() const { return every; }
    // The samples, oldest first, ending with one of `simulator` now if time has passed
    // since the last sample.
    std::vector<TimelineSample> samples(const DriveSimulator& simulator) const;

private:
    static TimelineSample sample(const DriveSimulator& simulator, double at);

    std::vector<TimelineSample> taken;
    double every = kFirstInterval;
    double nextAt = kFirstInterval;
};

}  // namespace tessik::sim

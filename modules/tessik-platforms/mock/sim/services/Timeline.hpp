#pragma once
// What an attached simulator did over simulated time, for replays: the pose, the motor
// commands and wheel rates, the encoders, the IMU's heading, the digital inputs, what
// every mounted sensor reads and where each object is, sampled at regular simulated times
// and at every event.
//
// Memory is bounded: samples are taken every `interval` seconds (first every step of the
// state's 0.05 s cap or less), and when kMaxSamples are held every second regular one is
// dropped and the interval doubles, so a run of any length keeps evenly spaced samples
// over its whole time, at least kMaxSamples / 4 of them. A step in which something
// happens (a contact begins, a digital input changes) is sampled whatever the interval,
// and so is each side of a placement; such samples outlive the thinning until they are
// half of what is kept, so a long run stays sharp where things happen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/services/ScriptedInputs.hpp"

namespace tessik::sim {

inline constexpr std::size_t kTimelinePorts = 6;  // analog ports a sensor can be mounted on
inline constexpr std::size_t kMotorPorts = 4;     // motor ports the simulator has targets for

struct SensorSample {
    bool mounted = false;
    std::uint16_t reading = 0;  // 0-1023, what the sensor reads at that moment
    float reach = 0.0f;         // cm along a distance sensor's ray to what it sees (its range when nothing)
};

inline constexpr std::size_t kDigitalPorts = 16;

struct TimelineSample {
    double time = 0.0;  // simulated seconds since the simulator was made
    SimPose pose;
    std::array<float, kMotorPorts> motorRates{};    // rad/s commanded on each motor port (the wheel target)
    std::array<float, kMotorPorts> commandRates{};  // rad/s in effect: the target, or a position move's speed
    std::array<float, kMotorPorts> wheelRates{};    // rad/s the port's wheel turns at (0 for a port without one)
    std::array<std::int32_t, kMotorPorts> encoders{};  // ticks, as Motor.get_position reads them
    float imuHeading = 0.0f;                        // rad, the IMU's integrated heading (not wrapped)
    std::uint16_t digitalKnown = 0;                 // bit p: digital port p answers (scripted or a bump sensor)
    std::uint16_t digitalValues = 0;                // bit p: it reads true
    bool placed = false;                            // the robot was put down here: no travel from the last sample
    bool event = false;                             // taken for what happened, not by the interval
    std::array<SensorSample, kTimelinePorts> sensors{};
    std::vector<SimPose> objects{};  // each object's centre and heading, in world.objects order
};

class Timeline {
public:
    static constexpr std::size_t kMaxSamples = 4096;
    static constexpr double kFirstInterval = 0.05;  // s

    // Starts with a sample of `simulator` as it is, at time 0; `inputs` answer the
    // digital ports they script before the simulator's bump sensors do.
    Timeline(DriveSimulator& simulator, const ScriptedInputs& inputs);

    // After every step of `simulator`; its own simulated time says when a sample is due.
    void stepped(DriveSimulator& simulator);
    // Around a placement: before it, the pose the robot leaves; after it, where it is put.
    // A placement before the first step moves the start instead.
    void placing(DriveSimulator& simulator);
    void placed(DriveSimulator& simulator);

    double interval() const { return every; }
    // The samples, oldest first, ending with one of `simulator` now if time has passed
    // since the last sample.
    std::vector<TimelineSample> samples(DriveSimulator& simulator) const;
    // One sample of `simulator` as it is now.
    TimelineSample now(DriveSimulator& simulator) const;

private:
    void add(TimelineSample sample);
    void thin();

    const ScriptedInputs& inputs;
    std::vector<TimelineSample> taken;
    std::uint64_t contactsSeen = 0;  // the simulator's count of contact starts at the last sample
    double every = kFirstInterval;
    double nextAt = kFirstInterval;
};

}  // namespace tessik::sim

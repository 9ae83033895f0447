// What an attached simulator recorded over simulated time (Simulator.timeline), the
// material of a replay.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "SimRegistration.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/Timeline.hpp"
#include "sim_repr.hpp"

namespace py = pybind11;
namespace sim = tessik::sim;

namespace tessik::bindings::devio {

namespace {

// {port: value} of the mounted sensors.
template <typename Read>
py::dict bySensorPort(const sim::TimelineSample& sample, Read read) {
    // Walks the sensor slots, whose index is the analog port, and lets `read` pick the field to
    // report. An unmounted port is left out instead of being given a zero, which could pass for a
    // reading: sensors on ports 0 and 3 give a dict with just the keys 0 and 3.
    py::dict out;
    for (std::size_t port = 0; port < sample.sensors.size(); ++port) {
        if (sample.sensors[port].mounted) {
            out[py::int_(port)] = read(sample.sensors[port]);
        }
    }
    return out;
}

// {port: value} of the digital ports that answer.
py::dict digitalPorts(const sim::TimelineSample& sample) {
    // Unpacks two bit masks in which bit n stands for port n: digitalKnown tells whether the port
    // answers, digitalValues what it reads. With known 0b101 and values 0b001 the result is {0:
    // True, 2: False}; port 1 is missing, which is different from reading False.
    py::dict out;
    for (std::size_t port = 0; port < sim::kDigitalPorts; ++port) {
        if ((sample.digitalKnown >> port) & 1u) {
            // Looked at only after the known bit, so a value bit of a silent port does not show
            // up.
            out[py::int_(port)] = py::bool_((sample.digitalValues >> port) & 1u);
        }
    }
    return out;
}

// pybind11 turns a std::array into a list, and the tuple made from it is a copy that cannot be
// edited, in keeping with a read-only sample. Entry n belongs to motor port n.
template <typename T, std::size_t N>
py::tuple tupleOf(const std::array<T, N>& values) {
    return py::tuple(py::cast(values));
}

}  // namespace

// Binds the sample class first and then extends Simulator, which must already be on the module. In
// that order the signatures of timeline and snapshot can name TimelineSample instead of its C++
// type.
void registerSimTimeline(py::module_& m) {
    // No constructor is bound, so Python code gets samples from Simulator.timeline or snapshot and
    // cannot make its own. The per-port properties build a new dict or tuple on each access; a
    // loop that reads one many times does better to keep it in a variable.
    py::class_<sim::TimelineSample>(m, "TimelineSample",
                                    "The simulator at one simulated time: pose, motor commands, sensor readings and objects.")
        .def_readonly("time", &sim::TimelineSample::time, "Simulated seconds since the simulator was made.")
        .def_readonly("pose", &sim::TimelineSample::pose)
        .def_property_readonly(
            "motor_rates", [](const sim::TimelineSample& s) { return tupleOf(s.motorRates); },
            "rad/s of wheel target commanded on motor ports 0-3 (max_wheel_rate at 100 %).")
        .def_property_readonly(
            "command_rates", [](const sim::TimelineSample& s) { return tupleOf(s.commandRates); },
            "rad/s each motor port 0-3 is driven at: its commanded target, or during a position move the move's "
            "speed toward the goal (0 on it).")
        .def_property_readonly(
            "wheel_rates", [](const sim::TimelineSample& s) { return tupleOf(s.wheelRates); },
            "rad/s the wheel of each motor port 0-3 turns at (0 for a port that drives no wheel).")
        .def_property_readonly(
            "encoders", [](const sim::TimelineSample& s) { return tupleOf(s.encoders); },
            "Encoder ticks of motor ports 0-3, as Motor.get_position reads them.")
        .def_readonly("imu_heading", &sim::TimelineSample::imuHeading,
                      "rad, the IMU's integrated heading (not wrapped).")
        .def_property_readonly("digital", &digitalPorts,
                               "{digital port: value} of every port that answers: scripted inputs and bump sensors.")
        .def_readonly("placed", &sim::TimelineSample::placed,
                      "Whether the robot was put down (Simulator.place) here rather than driven from the sample before.")
        .def_readonly("event", &sim::TimelineSample::event,
                      "Whether this sample was taken for something that happened (a contact began, a digital input "
                      "changed, a placement) rather than by the interval.")
        .def_property_readonly(
            "readings",
            [](const sim::TimelineSample& s) {
                // The same ports appear here as in `reaches`, since both go through bySensorPort,
                // so the two dicts of one sample can be matched key by key.
                return bySensorPort(s, [](const sim::SensorSample& sensor) { return sensor.reading; });
            },
            "{analog port: reading 0-1023} of every mounted sensor at that time.")
        .def_property_readonly(
            "reaches",
            [](const sim::TimelineSample& s) {
                return bySensorPort(s, [](const sim::SensorSample& sensor) { return sensor.reach; });
            },
            "{analog port: cm} along each sensor's ray to what it sees (its range when nothing; 0 for a line "
            "sensor).")
        .def_readonly("objects", &sim::TimelineSample::objects,
                      "The Pose (centre, heading) of each object of the world at that time, in world.objects order.")
        .def("__repr__", [](const sim::TimelineSample& s) {
            // Prints just the time and the pose to keep a list of samples readable. The time is
            // narrowed to 32 bits so that number() finds a short text: a sum of
            // 0.15000000000000002 reads 0.15. The pose goes through Python's repr and so looks the
            // way its own class prints it.
            return Repr("TimelineSample")
                .field("time", number(static_cast<float>(s.time)))
                .field("pose", py::repr(py::cast(s.pose)).cast<std::string>())
                .str();
        });

    // Wraps the existing Simulator type object to add members to it; no second class is created.
    py::class_<sim::Simulation>(m.attr("Simulator"))
        .def_property_readonly(
            "timeline", &sim::Simulation::timeline,
            "What the simulator did while attached, sampled on simulated time (every 0.05 s at first) and whenever "
            "a contact begins, a digital input changes or the robot is placed, oldest first and ending now: a list "
            "of TimelineSample. Bounded: at 4096 samples every second regular one is dropped and the spacing "
            "doubles, so a long run keeps evenly spaced samples over its whole time; the samples of events stay "
            "until they are half of all.")
        .def("snapshot", &sim::Simulation::snapshot, "The simulator now, as a TimelineSample.");
}

}  // namespace tessik::bindings::devio

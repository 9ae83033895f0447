// devio.sim: the drive simulator in users' hands. This file makes the submodule and
// binds the mock state's records, the virtual clock and the Simulator handle; the
// description types and the pictures have files of their own.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Registration.hpp"
#include "SimRegistration.hpp"
#include "sim/services/MockReset.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/VirtualClock.hpp"
#include "sim_repr.hpp"
#include "state/MockHardwareState.hpp"

namespace py = pybind11;
namespace sim = tessik::sim;
using tessik::mock::MockHardwareState;

namespace tessik::bindings::devio {

namespace {

// Ports of the mock state's records; outside them a record would silently read as new.
std::uint8_t recordPort(int port, std::size_t ports) {
    if (port < 0 || static_cast<std::size_t>(port) >= ports) {
        throw py::index_error("Port number out of range");
    }
    return static_cast<std::uint8_t>(port);
}

}  // namespace

void registerSimState(py::module_& m) {
    py::enum_<mock::MotorDirection>(m, "MotorDirection", "Direction of a motor command.")
        .value("STOPPED", mock::MotorDirection::Stopped)
        .value("BACKWARD", mock::MotorDirection::Backward)
        .value("FORWARD", mock::MotorDirection::Forward);

    py::class_<mock::MotorRecord>(m, "MotorRecord",
                                  "The last command of a motor port: direction and magnitude (the duty 0-400 of a "
                                  "set_speed, 4 per percent, or |velocity| of a set_velocity).")
        .def_readonly("direction", &mock::MotorRecord::direction)
        .def_readonly("magnitude", &mock::MotorRecord::magnitude)
        .def("__repr__", [](const mock::MotorRecord& r) {
            return Repr("MotorRecord")
                .field("direction", py::repr(py::cast(r.direction)).cast<std::string>())
                .field("magnitude", std::to_string(r.magnitude))
                .str();
        });

    py::class_<mock::ServoRecord>(m, "ServoRecord", "The last command of a servo port: mode (0 fully disabled, "
                                                    "1 disabled, 2 enabled) and position.")
        .def_readonly("mode", &mock::ServoRecord::mode)
        .def_readonly("position", &mock::ServoRecord::position)
        .def("__repr__", [](const mock::ServoRecord& r) {
            return Repr("ServoRecord")
                .field("mode", std::to_string(r.mode))
                .field("position", std::to_string(r.position))
                .str();
        });

    m.def(
        "motor_record",
        [](int port) {
            return MockHardwareState::instance().motorRecord(recordPort(port, MockHardwareState::kMotorPorts));
        },
        py::arg("port"), "The last command the program sent to motor port 0-3.");
    m.def(
        "servo_record",
        [](int port) {
            return MockHardwareState::instance().servoRecord(recordPort(port, MockHardwareState::kServoPorts));
        },
        py::arg("port"), "The last command the program sent to servo port 0-3.");
    m.def(
        "is_attached", [] { return MockHardwareState::instance().hasSimulator(); },
        "Whether a simulator is attached to the mock hardware state.");
    m.def(
        "seed_noise", [](std::uint32_t seed) { MockHardwareState::instance().seedNoise(seed); }, py::arg("seed"),
        "Restarts the sensor noise of the mock hardware state from `seed`, so a run repeats exactly.");
    m.def("reset_mock_state", &sim::resetMockPlatform,
          "For test suites: puts the mock hardware state back to its start values (motor and servo records, "
          "odometry origin, forced probe failures, no simulator, real-time clock) without touching the port "
          "claims of live devices. Nothing in the library calls it.");
}

void registerSimulator(py::module_& m) {
    py::class_<sim::VirtualClock, std::shared_ptr<sim::VirtualClock>>(
        m, "VirtualClock",
        "A clock for the simulator that moves only when the program says so. Attach a Simulator with it and call "
        "advance(seconds) where a robot program would sleep: the simulator steps in slices of at most 0.05 s, so "
        "a ten-second manoeuvre takes milliseconds and every run is the same.")
        .def(py::init(&sim::VirtualClock::create))
        .def_property_readonly("now", &sim::VirtualClock::now, "Seconds advanced so far.")
        .def_property_readonly("in_use", &sim::VirtualClock::inUse,
                               "Whether the mock hardware state steps its simulator by this clock.")
        .def("advance", &sim::VirtualClock::advance, py::arg("seconds"),
             "Moves the clock on by `seconds`, stepping an attached simulator once per slice.")
        .def("__repr__", [](const sim::VirtualClock& c) {
            return Repr("VirtualClock").field("now", number(static_cast<float>(c.now()))).str();
        });

    py::class_<sim::Simulation>(
        m, "Simulator",
        "A drive simulator for a robot in a world. attach() hands it to the mock hardware state: motor commands, "
        "position moves included, then drive it; encoders, BEMF, every IMU reading, odometry, the simulated "
        "analog sensors and the scripted inputs read from it, and every such read advances it. `seed` fixes the "
        "BEMF noise, the IMU's drift and, on attach, the mock's sensor noise, so a run on a VirtualClock repeats "
        "bit for bit. Use it as a context manager to detach it at the end.")
        .def(py::init([](const sim::DriveConfig& robot, const sim::SimWorld& world, const sim::SimPose& start,
                         std::uint32_t seed) { return sim::Simulation(sim::assembleConfig(robot, world, start, seed)); }),
             py::arg("robot") = sim::DriveConfig{}, py::arg("world") = sim::SimWorld{}, py::arg("start") = sim::SimPose{},
             py::arg("seed") = sim::DriveConfig{}.seed)
        .def(
            "attach",
            [](py::object self, std::shared_ptr<sim::VirtualClock> clock) {
                self.cast<sim::Simulation&>().attach(std::move(clock));
                return self;
            },
            py::arg("clock") = py::none(),
            "Attaches this simulator (replacing any other) with stepping on: by `clock`, or without one by real "
            "time, each read it answers stepping it by the time passed (at most 0.05 s). Restarts the mock's "
            "sensor noise from the simulator's seed. Returns the simulator.")
        .def("detach", &sim::Simulation::detach,
             "Detaches this simulator if it is attached; devices read the stored values again. Its pose and trail "
             "stay readable.")
        .def_property_readonly("attached", &sim::Simulation::attached)
        .def_property_readonly("clock", &sim::Simulation::clock, "The VirtualClock of the last attach, or None.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](sim::Simulation& s, const py::args&) { s.detach(); })
        .def_property_readonly("robot", [](const sim::Simulation& s) { return s.config(); })
        .def_property_readonly("world", [](const sim::Simulation& s) { return s.config().world; })
        .def_property_readonly("start", [](const sim::Simulation& s) { return s.config().startPoses.front().pose; })
        .def_property_readonly("pose", &sim::Simulation::pose, "Where the robot is now.")
        .def_property_readonly("yaw_rate", &sim::Simulation::yawRate, "rad/s, counter-clockwise.")
        .def_property_readonly(
            "wheel_rates", [](const sim::Simulation& s) { return py::tuple(py::cast(s.wheelRates())); },
            "rad/s of each wheel, in wheel order.")
        .def_property_readonly("trail", &sim::Simulation::trail, "The pose after every step, oldest first.")
        .def(
            "trail_array",
            [](const sim::Simulation& s) {
                const auto trail = s.trail();
                py::array_t<float> poses({static_cast<py::ssize_t>(trail.size()), py::ssize_t{3}});
                auto out = poses.mutable_unchecked<2>();
                for (std::size_t i = 0; i < trail.size(); ++i) {
                    const auto row = static_cast<py::ssize_t>(i);
                    out(row, 0) = trail[i].x;
                    out(row, 1) = trail[i].y;
                    out(row, 2) = trail[i].heading;
                }
                return poses;
            },
            "The trail as a numpy array of shape (steps, 3): x, y, heading (needs numpy).")
        .def("clear_trail", &sim::Simulation::clearTrail)
        .def_property_readonly("time", &sim::Simulation::time,
                               "Seconds of simulated time: the sum of this simulator's steps so far. Scripted "
                               "inputs wait for it.")
        .def("place", &sim::Simulation::place, py::arg("pose"),
             "Puts the robot down at `pose` (cm, cm, rad) at once, as a hand would: wheel rates, commands, trail "
             "and time go on, and the IMU feels no motion from the move.")
        .def("set_digital", &sim::Simulation::setDigital, py::arg("port"), py::arg("value"),
             py::arg("at") = py::none(),
             "Digital input `port` (0-15) reads `value` from `at` seconds of simulated time on (see `time`; now when "
             "None). While attached, the scripted value answers DigitalSensor.read() instead of the stored one.")
        .def("set_analog", &sim::Simulation::setAnalog, py::arg("port"), py::arg("value"), py::arg("at") = py::none(),
             "Analog input `port` (0-5) reads `value` (0-1023) from `at` seconds of simulated time on (now when "
             "None), without noise and in place of a simulated sensor on that port.")
        .def("press", &sim::Simulation::press, py::arg("port"), py::arg("at") = py::none(),
             py::arg("duration") = 0.2,
             "A button on digital input `port` (0-15) pressed at `at` seconds of simulated time (now when None) and "
             "released `duration` seconds (> 0) later: it reads True in between and False after.")
        .def("__repr__", [](const sim::Simulation& s) {
            return Repr("Simulator")
                .field("pose", py::repr(py::cast(s.pose())).cast<std::string>())
                .field("attached", s.attached() ? "True" : "False")
                .str();
        });
}

void registerSim(py::module_& m) {
    auto simModule = m.def_submodule(
        "sim", "The drive simulator of the mock platform: describe a robot and its world, attach a Simulator, run "
               "it on a virtual clock, inspect what the program commanded and draw where the robot went.");
    registerSimTypes(simModule);
    registerSimState(simModule);
    registerSimulator(simModule);
    registerSimPicture(simModule);
    registerSimTimeline(simModule);
    registerSimPackage(m, simModule);
}

}  // namespace tessik::bindings::devio

// devio.sim: the drive simulator in users' hands. This file makes the submodule and
// binds the mock state's records, the virtual clock and the Simulator handle; the
// description types and the pictures have files of their own.

#include <cstring>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "PendingSignals.hpp"
#include "Registration.hpp"
#include "SimRegistration.hpp"
#include "sim/services/ConfigCheck.hpp"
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
    // The sign is tested before the cast to size_t, so the comparison with `ports` only sees a
    // non-negative number. With four ports, 3 passes, -1 stops at the first test and 4 at the
    // second.
    if (port < 0 || static_cast<std::size_t>(port) >= ports) {
        throw py::index_error("Port number out of range");
    }
    // The range check has to come first because this cast drops the high bits: 256 would become 0
    // and answer with the record of port 0.
    return static_cast<std::uint8_t>(port);
}

}  // namespace

// The lambdas here fetch MockHardwareState::instance() at each call, so they need no Simulator
// handle. Records come back by value: one that a program holds stays as it was when later commands
// arrive, and has to be asked for again.
void registerSimState(py::module_& m) {
    // MotorRecord.direction is converted through this enum; without the registration, reading that
    // attribute would raise TypeError.
    py::enum_<mock::MotorDirection>(m, "MotorDirection", "Direction of a motor command.")
        .value("STOPPED", mock::MotorDirection::Stopped)
        .value("BACKWARD", mock::MotorDirection::Backward)
        .value("FORWARD", mock::MotorDirection::Forward);

    // No constructor is bound and the fields are read-only, so Python code cannot make or alter a
    // record. The two fields do not tell which command wrote the magnitude: 100 is 25 percent of
    // duty after a set_speed, or a speed of 100 after a set_velocity.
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

    // `port` is taken as a signed int rather than the narrow type recordPort returns, so that -1
    // or 300 gets as far as the range check and raises IndexError; pybind11 would refuse either
    // for a uint8_t parameter with a TypeError.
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
    // A simulator's attach restarts the same noise from its own seed, so a seed meant for a
    // simulated run has to be set after attaching. The parameter is an unsigned 32-bit number: -1
    // or 4294967296 raises TypeError.
    m.def(
        "seed_noise", [](std::uint32_t seed) { MockHardwareState::instance().seedNoise(seed); }, py::arg("seed"),
        "Restarts the sensor noise of the mock hardware state from `seed`, so a run repeats exactly.");
    m.def("reset_mock_state", &sim::resetMockPlatform,
          "For test suites: puts the mock hardware state back to its start values (motor and servo records, "
          "odometry origin, forced probe failures, no simulator, real-time clock) without touching the port "
          "claims of live devices. Nothing in the library calls it.");
}

// In both types a native `object` below zero means a wall, and the getters turn it into None.
// Object 0 is a real object and comes back as 0, so Python code has to test `is None`, not truth.
void registerContacts(py::module_& m) {
    // With three shapes in the world, walls 0 to 2 are those shapes, 3 is the arena's bottom, 4
    // its right, 5 its top and 6 its left side, so the meaning of an index depends on the number
    // of shapes.
    py::class_<sim::WallContact>(
        m, "Contact",
        "Where the robot touches a wall or an object (within 0.05 cm): x and y in world cm, the middle of the touching part of "
        "the footprint's outline; robot_x and robot_y the same point in cm forward of and to the left of the pose "
        "point; wall the index of the wall in world.shapes, or len(world.shapes) + 0, 1, 2, 3 for the arena's "
        "bottom, right, top and left side; for an object, wall is -1 and object its index in world.objects.")
        .def_readonly("x", &sim::WallContact::x)
        .def_readonly("y", &sim::WallContact::y)
        .def_readonly("wall", &sim::WallContact::wall)
        .def_property_readonly(
            "object", [](const sim::WallContact& c) { return c.object < 0 ? std::optional<int>() : c.object; },
            "The index in world.objects of the object touched (wall is then -1); None for a wall.")
        .def_readonly("robot_x", &sim::WallContact::robotX)
        .def_readonly("robot_y", &sim::WallContact::robotY)
        .def_readonly("depth", &sim::WallContact::depth,
                      "cm the footprint reaches into the wall; 0 or less when it only touches")
        .def("__repr__", [](const sim::WallContact& c) {
            Repr repr("Contact");
            repr.field("x", c.x).field("y", c.y);
            // Just one of the two indices is printed: for a contact with object 2 the wall is only
            // the filler -1, so it is left out.
            return (c.object < 0 ? repr.field("wall", std::to_string(c.wall))
                                 : repr.field("object", std::to_string(c.object)))
                .str();
        });

    py::class_<sim::ContactEvent>(m, "ContactEvent",
                                  "A start of contact with a wall: time in simulated seconds since the simulator was "
                                  "made, and x, y and wall as in Contact.")
        .def_readonly("time", &sim::ContactEvent::time)
        .def_readonly("x", &sim::ContactEvent::x)
        .def_readonly("y", &sim::ContactEvent::y)
        .def_readonly("wall", &sim::ContactEvent::wall)
        .def_property_readonly(
            "object", [](const sim::ContactEvent& e) { return e.object < 0 ? std::optional<int>() : e.object; },
            "The index in world.objects of the object touched (wall is then -1); None for a wall.")
        .def("__repr__", [](const sim::ContactEvent& e) {
            Repr repr("ContactEvent");
            // The time is formatted apart from x and y: fmt's plain `{}` writes the shortest
            // digits that read back as the same value, so two events close together late in a long
            // run still print different times.
            repr.field("time", fmt::format("{}", e.time)).field("x", e.x).field("y", e.y);
            return (e.object < 0 ? repr.field("wall", std::to_string(e.wall))
                                 : repr.field("object", std::to_string(e.object)))
                .str();
        });
}

// The default arguments of Simulator are turned into Python objects while this function runs, not
// when a simulator is made. DriveConfig, SimWorld and SimPose therefore have to be registered with
// pybind11 before it is called, or importing the module fails.
void registerSimulator(py::module_& m) {
    // Held by shared_ptr because Simulator.attach takes one: Python and C++ can own the clock
    // together, and it lives until the last of them lets go. max_advance is set on the class
    // itself, so it can be read without making a clock.
    py::class_<sim::VirtualClock, std::shared_ptr<sim::VirtualClock>>(
        m, "VirtualClock",
        "A clock for the simulator that moves only when the program says so. Attach a Simulator with it and call "
        "advance(seconds) where a robot program would sleep: the simulator steps in slices of at most 0.05 s, so "
        "a ten-second manoeuvre takes milliseconds and every run is the same.")
        .def(py::init([](double readCost) {
                 auto clock = sim::VirtualClock::create();
                 // The constructor goes through the same setter as the read_cost property, so one
                 // range holds for both: VirtualClock(read_cost=0.02) raises ValueError just as
                 // assigning 0.02 does, and the shared_ptr frees the unfinished clock.
                 clock->setReadCost(readCost);
                 return clock;
             }),
             py::arg("read_cost") = 0.0)
        .def_property_readonly("now", &sim::VirtualClock::now, "Seconds advanced so far.")
        .def_property("read_cost", &sim::VirtualClock::readCost, &sim::VirtualClock::setReadCost,
                      "Seconds (0 to 0.01; ValueError otherwise) that each device read the mock hardware state answers "
                      "through this clock moves it on, so a program polling a device without sleeping sees time "
                      "pass. A read right after the clock moved costs nothing. 0 by default: reads never move it.")
        .def_property("read_limit", &sim::VirtualClock::readLimit, &sim::VirtualClock::setReadLimit,
                      "Seconds past which reads never move the clock (infinity by default; advance is not bound "
                      "by it).")
        .def_property_readonly("in_use", &sim::VirtualClock::inUse,
                               "Whether the mock hardware state steps its simulator by this clock.")
        .def(
            "advance", [](sim::VirtualClock& clock, double seconds) { clock.advance(seconds, raisePendingSignals); },
            py::arg("seconds"),
            "Moves the clock on by `seconds` (0 to max_advance), stepping an attached simulator once per slice.")
        .def("__repr__", [](const sim::VirtualClock& c) {
            // The cast to float is for display and loses digits on long runs: 16777217 seconds
            // becomes 16777216. Code that compares times should use `now`.
            return Repr("VirtualClock").field("now", number(static_cast<float>(c.now()))).str();
        })
        .attr("max_advance") = sim::VirtualClock::kMaxAdvance;

    // `robot`, `world` and `start` are read through lambdas that return by value, so changing what
    // they give does not reach the simulator. `start` takes the first of startPoses, so the
    // configuration must hold at least one: front() on an empty vector is undefined.
    py::class_<sim::Simulation>(
        m, "Simulator",
        "A drive simulator for a robot in a world. attach() hands it to the mock hardware state: motor commands, "
        "position moves included, then drive it; encoders, BEMF, every IMU reading, odometry, the simulated "
        "analog sensors and the scripted inputs read from it, and every such read advances it. `seed` fixes the "
        "BEMF noise, the IMU's drift and, on attach, the mock's sensor noise, so a run on a VirtualClock repeats "
        "bit for bit. Use it as a context manager to detach it at the end.")
        .def(py::init([](const sim::DriveConfig& robot, const sim::SimWorld& world, const sim::SimPose& start,
                         std::uint32_t seed, std::size_t trailLimit) {
                 // Tested before anything is assembled, and with the same function as in
                 // set_trail_limit, so the constructor and the setter accept the same limits.
                 sim::checkTrailLimit(trailLimit);
                 // The seed's default is that of a fresh DriveConfig, not that of the robot passed
                 // in. The simulation is returned by value and moved into the Python object by
                 // pybind11, so Simulation must stay movable.
                 return sim::Simulation(sim::assembleConfig(robot, world, start, seed), trailLimit);
             }),
             py::arg("robot") = sim::DriveConfig{}, py::arg("world") = sim::SimWorld{}, py::arg("start") = sim::SimPose{},
             py::arg("seed") = sim::DriveConfig{}.seed, py::kw_only(), py::arg("trail_limit") = sim::Trail::kDefaultLimit)
        .def(
            "attach",
            [](py::object self, std::shared_ptr<sim::VirtualClock> clock) {
                // None arrives as an empty shared_ptr, which is the real-time case.
                self.cast<sim::Simulation&>().attach(std::move(clock));
                // Returning the handle that attach was called on lets `with
                // Simulator().attach(clock) as s:` work in one line. __enter__ does not attach by
                // itself, so a block entered without an attach runs with the simulator detached.
                // __exit__ returns None, so an exception from the block still propagates after the
                // detach.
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
        .def_property_readonly("trail", &sim::Simulation::trail,
                               "The pose after every step, oldest first; past trail_limit poses every other one is "
                               "dropped and later steps are kept at that spacing (see trail_stride).")
        .def(
            "trail_array",
            [](const sim::Simulation& s) {
                // The copy below treats the trail's memory as rows of three floats, so a fourth
                // field or padding in SimPose must stop the build. The test sees size alone: the
                // fields also have to stay in the order x, y, heading, which is the order of the
                // columns.
                static_assert(sizeof(sim::SimPose) == 3 * sizeof(float), "a pose is three packed floats");
                py::array_t<float> poses;
                // readTrail lends its vector to the callback, so the poses go straight from the
                // trail into numpy's memory with no other vector in between. `poses` is declared
                // outside so that it outlives the callback.
                s.readTrail([&poses](const std::vector<sim::SimPose>& trail) {
                    // The rows of a new array lie one after another, as a single copy needs: four
                    // poses make a (4, 3) array of 12 floats, 48 bytes.
                    poses = py::array_t<float>({static_cast<py::ssize_t>(trail.size()), py::ssize_t{3}});
                    // An empty trail still gives shape (0, 3), so taking a column works. The copy
                    // is skipped because an empty vector may have a null data(), which memcpy must
                    // not be given even for zero bytes.
                    if (!trail.empty()) {
                        std::memcpy(poses.mutable_data(), trail.data(), trail.size() * sizeof(sim::SimPose));
                    }
                });
                return poses;
            },
            "The trail as a numpy array of shape (poses, 3): x, y, heading (needs numpy).")
        .def(
            "path_points",
            [](const sim::Simulation& s, std::size_t most) {
                py::list points;
                // thinnedPath picks the poses in C++, so the number of Python tuples made is
                // bounded by `most` and not by the length of the trail.
                for (const sim::SimPose& p : s.thinnedPath(most)) {
                    points.append(py::make_tuple(static_cast<double>(p.x), static_cast<double>(p.y)));
                }
                return points;
            },
            py::arg("most"),
            "(x, y) in cm of the start pose and then of the trail's poses: at most `most` (2 or more) of them, "
            "every so many evenly and always the last, picked before any becomes a Python object.")
        .def("clear_trail", &sim::Simulation::clearTrail, "Empties the trail; its spacing starts again at every step.")
        .def_property_readonly("trail_limit", &sim::Simulation::trailLimit,
                               "The most poses the trail keeps (see set_trail_limit).")
        .def(
            "set_trail_limit",
            [](sim::Simulation& s, std::size_t limit) {
                // The check has to throw before setTrailLimit runs, because a lower limit drops
                // poses at once and they cannot be brought back; after a refused limit the trail
                // is as it was.
                sim::checkTrailLimit(limit);
                s.setTrailLimit(limit);
            },
            py::arg("limit"), "Keeps at most `limit` poses (2 to 100000000) in the trail; a longer trail is thinned at once.")
        .def_property_readonly("trail_stride", &sim::Simulation::trailStride,
                               "Steps between two poses of the trail: 1 until the trail first reaches its limit, "
                               "then 2, 4, ... (its last pose is always the current one).")
        .def_property_readonly("touching", &sim::Simulation::touching,
                               "Whether the footprint touches a wall now (within 0.05 cm).")
        .def_property_readonly("contacts", &sim::Simulation::contacts,
                               "Where the footprint touches walls now, by wall index.")
        .def_property_readonly("contact_count", &sim::Simulation::contactCount,
                               "How many times the robot came into contact with a wall (from touching none to "
                               "touching one) since the simulator was made; clear_trail() keeps it.")
        .def_property_readonly("distance", &sim::Simulation::distance,
                               "Centimetres the pose point has travelled, summed over every step since the "
                               "simulator was made; placing the robot does not count, and a thinned trail "
                               "does not shorten it.")
        .def_property_readonly("contact_events", &sim::Simulation::contactEvents,
                               "The starts of contact, oldest first: the newest 1000 of them.")
        .def_property_readonly("time", &sim::Simulation::time,
                               "Simulated seconds since the simulator was made: the sum of its steps so far. "
                               "Scripted inputs wait for it.")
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
    registerSimObjects(simModule);  // before World, whose signature names Object
    registerSimTypes(simModule);
    registerSimState(simModule);
    registerContacts(simModule);
    // Has to run before registerSimObjectStates, which looks Simulator up by name to add `objects`
    // to it.
    registerSimulator(simModule);
    registerSimPicture(simModule);
    registerSimTimeline(simModule);
    registerSimObjectStates(simModule);
    // Comes last because it gives the module a __getattr__ that imports devio.sim._api for an
    // unknown name. pybind11's m.def first looks for an existing function of the same name, so a
    // function added after this call would start that import while the extension is still loading.
    registerSimPackage(m, simModule);
}

}  // namespace tessik::bindings::devio

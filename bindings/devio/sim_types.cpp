// devio.sim description types: Pose, Wall and Line shapes, World, line and distance
// sensors, bump sensors, two- and four-wheel layouts and Robot. Keyword construction with the native
// defaults, checks by the native ConfigCheck (std::invalid_argument -> ValueError), reprs.

#include <optional>
#include <string>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "SimRegistration.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/services/ConfigCheck.hpp"
#include "sim/services/RobotParts.hpp"
#include "sim_repr.hpp"

namespace py = pybind11;
namespace sim = tessik::sim;

namespace tessik::bindings::devio {

namespace {

// Binds the native structs that describe a simulated robot and its world to Python. Arguments go
// into a native struct, the matching check runs on it, and the struct is returned by value, so a
// rejected value raises ValueError and no object comes out. The fields are bound read-only, so
// what was checked stays as it was. The repr helpers write a struct back in the form of the call
// that makes it. registerSimTypes runs the steps in an order that matters, since Robot's signature
// holds a wheel layout whose class must exist by then.
std::string quoted(const std::string& text) { return py::repr(py::str(text)); }

// Prints each item through its Python repr, so the item's class must be registered when this runs;
// an unregistered type makes the cast throw. An empty vector gives "[]".
template <class T>
std::string listRepr(const std::vector<T>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += (i ? ", " : "") + std::string(py::repr(py::cast(items[i])));
    }
    return text + "]";
}

// Whole numbers keep a decimal point through number(), so a pose reads Pose(x=10.0, y=0.0,
// heading=0.0).
std::string poseRepr(const sim::SimPose& p) {
    return Repr("Pose").field("x", p.x).field("y", p.y).field("heading", p.heading).str();
}

// Wall and Line share one struct, so the kind picks the name. The end points are written by
// position and the thickness by keyword, as in Wall(0.0, 0.0, 100.0, 0.0, thickness=2.0), which
// can be pasted back as a call.
std::string shapeRepr(const sim::WorldShape& s) {
    return Repr(s.kind == sim::ShapeKind::Wall ? "Wall" : "Line")
        .value(number(s.x1))
        .value(number(s.y1))
        .value(number(s.x2))
        .value(number(s.y2))
        .field("thickness", s.thickness)
        .str();
}

// Writes the factory call that would make this sensor. Angle and range appear for a distance
// sensor alone, because LineSensor has no such parameters and the text would not work as a call
// with them.
std::string sensorRepr(const sim::SensorPlacement& s) {
    const bool line = s.mount.kind == sim::SensorKind::LineSensor;
    Repr repr(line ? "LineSensor" : "DistanceSensor");
    repr.field("port", std::to_string(s.port)).field("x", s.mount.mountX).field("y", s.mount.mountY);
    if (!line) {
        repr.field("angle", s.mount.mountAngle).field("range", s.mount.range);
    }
    // Compared with a freshly made mount, the same source that the factories take their default
    // noise from, so the two cannot drift apart.
    repr.changed("noise", s.mount.noise, sim::SensorMount{}.noise);
    if (!s.mount.name.empty()) {
        repr.field("name", quoted(s.mount.name));
    }
    return repr.str();
}

// The names of BumpSide's values as users write them, in enum order ("" for a stretch).
constexpr const char* kSideNames[] = {"", "front", "rear", "left", "right"};

// Uses the enum value as an index without a bounds check. A new BumpSide value needs its entry in
// kSideNames at the same position.
const char* sideName(sim::BumpSide side) { return kSideNames[static_cast<int>(side)]; }

// A whole side prints as BumpSensor.front(3), a stretch as BumpSensor(3, 10.0, -5.0, 10.0, 5.0).
// The ends of a whole side are left out because its factory does not accept them.
std::string bumperRepr(const sim::BumpPlacement& b) {
    const bool stretch = b.mount.side == sim::BumpSide::Stretch;
    // Repr copies the text it is given, so the temporary string may end with this statement.
    Repr repr(stretch ? std::string("BumpSensor") : std::string("BumpSensor.") + sideName(b.mount.side));
    repr.value(std::to_string(b.port));
    if (stretch) {
        repr.value(number(b.mount.x1)).value(number(b.mount.y1)).value(number(b.mount.x2)).value(number(b.mount.y2));
    }
    if (!b.mount.name.empty()) {
        repr.field("name", quoted(b.mount.name));
    }
    return repr.str();
}

// Prints the call that makes the layout. robotRepr also compares these texts to tell whether two
// layouts are equal, so a field dropped here would go unnoticed there as well.
std::string wheelsRepr(const sim::WheelLayout& w) {
    if (w.layout == sim::DriveLayout::FourWheel) {
        // The array is cast to a list and then to a tuple, which gives ports=(0, 1, 2, 3).
        return Repr("FourWheel")
            .field("ports", py::repr(py::tuple(py::cast(w.ports))).cast<std::string>())
            .field("reversed", py::repr(py::tuple(py::cast(w.reversed))).cast<std::string>())
            .str();
    }
    // Python's spelling, so that the text is a valid call.
    auto flag = [](bool on) { return on ? "True" : "False"; };
    // Slots 0 and 1 are the left and the right wheel, the order in which TwoWheel stores them;
    // slots 2 and 3 are unused in this layout and not shown.
    return Repr("TwoWheel")
        .field("left_port", std::to_string(w.ports[0]))
        .field("right_port", std::to_string(w.ports[1]))
        .field("left_reversed", flag(w.reversed[0]))
        .field("right_reversed", flag(w.reversed[1]))
        .str();
}

// The fields that differ from a default robot, so Robot() reads as just that.
std::string robotRepr(const sim::DriveConfig& r) {
    const sim::DriveConfig d;
    Repr repr("Robot");
    if (r.name != d.name) {
        repr.field("name", quoted(r.name));
    }
    const sim::WheelLayout wheels = sim::wheelLayout(r);
    // Compares by text, which takes in the layout, the ports and the flags but ignores the unused
    // slots of a two-wheel layout.
    if (wheelsRepr(wheels) != wheelsRepr(sim::wheelLayout(d))) {
        repr.field("wheels", wheelsRepr(wheels));
    }
    // The comparisons are exact. That works because the signature's defaults come from shown(),
    // whose short text converts back to the same float: a default, whether left out or typed as
    // shown, is not listed.
    repr.changed("wheel_radius", r.wheelRadius, d.wheelRadius)
        .changed("track_width", r.trackWidth, d.trackWidth)
        .changed("wheel_base", r.wheelBase, d.wheelBase)
        .changed("footprint_width", r.footprintWidth, d.footprintWidth)
        .changed("footprint_length", r.footprintLength, d.footprintLength)
        .changed("pivot_x", r.pivotX, d.pivotX)
        .changed("pivot_y", r.pivotY, d.pivotY)
        .changed("max_wheel_rate", r.maxWheelRate, d.maxWheelRate)
        .changed("time_constant", r.motorTimeConstant, d.motorTimeConstant)
        .changed("rad_per_tick", r.radPerTick, d.radPerTick)
        .changed("ticks_per_second_per_bemf", r.ticksPerSecondPerBemf, d.ticksPerSecondPerBemf)
        .changed("viscous_friction", r.viscousFriction, d.viscousFriction)
        .changed("coulomb_friction", r.coulombFriction, d.coulombFriction)
        .changed("bemf_noise", r.bemfNoiseScale, d.bemfNoiseScale)
        .changed("wall_friction", r.wallFriction, d.wallFriction);
    // The config's own sensor entries are turned back into placements, which have a port and a
    // registered Python class, so each prints as its factory call.
    if (!r.sensors.empty()) {
        repr.field("sensors", listRepr(sim::sensorPlacements(r)));
    }
    if (!r.bumpers.empty()) {
        repr.field("bumpers", listRepr(sim::bumpPlacements(r)));
    }
    return repr.str();
}

// Runs the check on the finished value and passes the value on. A check reports failure by
// throwing, so the return is reached by accepted values alone, and pybind11 turns
// std::invalid_argument into ValueError. T is deduced from both arguments, so the check must take
// exactly the type of the value.
template <class T>
T checked(T value, void (*check)(const T&)) {
    check(value);
    return value;
}

// The common path of Wall() and Line(), which differ in the kind and in their default thickness.
sim::WorldShape shape(sim::ShapeKind kind, float x1, float y1, float x2, float y2, float thickness) {
    return checked(sim::WorldShape{kind, x1, y1, x2, y2, thickness}, sim::checkShape);
}

// Checks one sensor by itself; what concerns the sensors as a set is left to checkSensors when a
// Robot is built.
sim::SensorPlacement sensor(int port, sim::SensorMount mount) {
    return checked(sim::SensorPlacement{port, std::move(mount)}, sim::checkSensor);
}

void registerPose(py::module_& m) {
    py::class_<sim::SimPose>(m, "Pose",
                             "A pose in the simulated world: x and y of the robot's pose point in cm (-100000 to "
                             "100000), heading in rad (-6.2832 to 6.2832), counter-clockwise from the x axis. Not "
                             "ostrel.foundation.Pose, which is in metres.")
        .def(py::init([](float x, float y, float heading) {
                 // Checked once, here; with read-only fields a Pose made in Python cannot leave
                 // its ranges later.
                 return checked(sim::SimPose{x, y, heading}, sim::checkPose);
             }),
             py::arg("x") = 0.0f, py::arg("y") = 0.0f, py::arg("heading") = 0.0f)
        .def_readonly("x", &sim::SimPose::x)
        .def_readonly("y", &sim::SimPose::y)
        .def_readonly("heading", &sim::SimPose::heading)
        .def(
            "__eq__",
            [](const sim::SimPose& a, const sim::SimPose& b) {
                // Exact, with no tolerance and no wrapping: headings of 0 and 6.2832 are different
                // although they point almost the same way. With is_operator, comparing with
                // another type yields NotImplemented instead of a TypeError, so Python's == gives
                // False.
                return a.x == b.x && a.y == b.y && a.heading == b.heading;
            },
            py::is_operator())
        .def("__repr__", &poseRepr);
}

// Binds the enum and Shape before World, so that World's signature can name them in Python terms.
void registerWorld(py::module_& m) {
    py::enum_<sim::ShapeKind>(m, "ShapeKind", "What a world shape is: a LINE on the floor or a WALL.")
        .value("LINE", sim::ShapeKind::Line)
        .value("WALL", sim::ShapeKind::Wall);

    // No constructor is bound, so shapes made in Python come from the two functions below and have
    // passed checkShape.
    py::class_<sim::WorldShape>(m, "Shape", "A straight wall or floor line between two end points (cm). Made by Wall() "
                                            "and Line().")
        .def_readonly("kind", &sim::WorldShape::kind)
        .def_readonly("x1", &sim::WorldShape::x1)
        .def_readonly("y1", &sim::WorldShape::y1)
        .def_readonly("x2", &sim::WorldShape::x2)
        .def_readonly("y2", &sim::WorldShape::y2)
        .def_readonly("thickness", &sim::WorldShape::thickness)
        .def("__repr__", &shapeRepr);

    // A function, not a class: the result is a Shape, so Python code tells walls from lines by
    // `kind` and not with isinstance.
    m.def(
        "Wall",
        [](float x1, float y1, float x2, float y2, float thickness) {
            return shape(sim::ShapeKind::Wall, x1, y1, x2, y2, thickness);
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("thickness") = 0.0f,
        "A wall from (x1, y1) to (x2, y2) in cm (-100000 to 100000), `thickness` cm wide (0 to 10000; 0: a thin "
        "wall). The robot stops at it or slides along it, and distance sensors see it.");
    // The default of 1.5 has an exact 32-bit form, so it needs no shown() to read well in the
    // signature.
    m.def(
        "Line",
        [](float x1, float y1, float x2, float y2, float thickness) {
            return shape(sim::ShapeKind::Line, x1, y1, x2, y2, thickness);
        },
        py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("thickness") = 1.5f,
        "A line on the floor from (x1, y1) to (x2, y2) in cm (-100000 to 100000), `thickness` cm wide (0 to "
        "10000; line sensors see at least 1.5 cm). Only line sensors see it.");

    // The shapes and objects properties return copies, so appending to world.shapes changes a
    // temporary list and leaves the world as it was. To alter a world, build a new one, which is
    // then checked again.
    auto world = py::class_<sim::SimWorld>(m, "World",
                              "The simulated world: an arena of `width` x `height` cm (each 0 to 100000) with walls "
                              "along its border (none when either is 0), walls (at most MAX_WALLS) and floor lines, "
                              "and objects (sim.Box, sim.Cylinder) on the floor.")
        .def(py::init([](float width, float height, std::vector<sim::WorldShape> shapes,
                         std::vector<sim::WorldObject> objects) {
                 // checkWorld gets the assembled world, with the arena and all the lists together,
                 // and not just the single values.
                 return checked(sim::SimWorld{width, height, std::move(shapes), std::move(objects)}, sim::checkWorld);
             }),
             py::arg("width") = 0.0f, py::arg("height") = 0.0f, py::arg("shapes") = std::vector<sim::WorldShape>{},
             py::arg("objects") = std::vector<sim::WorldObject>{})
        .def_readonly("width", &sim::SimWorld::width)
        .def_readonly("height", &sim::SimWorld::height)
        .def_property_readonly("shapes", [](const sim::SimWorld& w) { return w.shapes; })
        .def_property_readonly("objects", [](const sim::SimWorld& w) { return w.objects; })
        .def("__repr__", [](const sim::SimWorld& w) {
            Repr repr("World");
            repr.field("width", w.width).field("height", w.height).field("shapes", listRepr(w.shapes));
            // Objects are listed when there are some, while the size and the shapes are always
            // shown: World() reads World(width=0.0, height=0.0, shapes=[]).
            if (!w.objects.empty()) {
                repr.field("objects", listRepr(w.objects));
            }
            return repr.str();
        });
    // Taken from the native geometry, so the documented limit follows the constant when that
    // changes.
    world.attr("MAX_WALLS") = sim::WallGeometry::kWallLimit;
}

// Both factories return the same Sensor class and differ in the kind they set and the parameters
// they accept. Python reads the placement flat, as sensor.x or sensor.range, although all but the
// port lies in the nested mount.
void registerSensors(py::module_& m) {
    py::enum_<sim::SensorKind>(m, "SensorKind", "What a simulated analog sensor senses.")
        .value("LINE", sim::SensorKind::LineSensor)
        .value("DISTANCE", sim::SensorKind::DistanceSensor);

    py::class_<sim::SensorPlacement>(m, "Sensor",
                                "A simulated sensor on an analog port, mounted at (x, y) cm in the robot's frame, "
                                "where the pose point sits at (pivot_x, pivot_y): x - pivot_x forward of it and "
                                "y - pivot_y left. Made by LineSensor() and DistanceSensor().")
        .def_readonly("port", &sim::SensorPlacement::port)
        .def_property_readonly("kind", [](const sim::SensorPlacement& s) { return s.mount.kind; })
        .def_property_readonly("x", [](const sim::SensorPlacement& s) { return s.mount.mountX; })
        .def_property_readonly("y", [](const sim::SensorPlacement& s) { return s.mount.mountY; })
        .def_property_readonly("angle", [](const sim::SensorPlacement& s) { return s.mount.mountAngle; })
        .def_property_readonly("range", [](const sim::SensorPlacement& s) { return s.mount.range; })
        .def_property_readonly("name", [](const sim::SensorPlacement& s) { return s.mount.name; })
        .def_property_readonly(
            "noise", [](const sim::SensorPlacement& s) { return s.mount.noise; },
            "reading counts: the spread (standard deviation) of the noise on each reading; 0 reads exactly")
        .def("__repr__", &sensorRepr);

    // A default mount supplies the defaults for the signatures and for the docstrings, so none of
    // them is typed a second time here.
    const sim::SensorMount fallback;
    // Shared by both docstrings. The default is inserted as text, but the word "exact" after it is
    // fixed and fits only a default of 0.
    const std::string noiseDoc = " `noise` is the spread (standard deviation, 0 to 1023, default " +
                                 number(fallback.noise) +
                                 ": exact) of the Gaussian noise on each reading, in reading counts, drawn from the "
                                 "simulator's seed; the noisy reading is clamped to 0-1023.";
    static const std::string lineDoc =
        "A floor line sensor on analog `port` (0-5), mounted at `x`, `y` cm (-500 to 500) in the robot's frame: "
        "reads 0 over a line and 1023 elsewhere." + noiseDoc;
    // The distances and counts in this text are literals, unlike the noise default, so they need
    // editing by hand when the sensor's curve changes. The rising part is 242.5 per cm with the
    // fraction dropped: 121.25 reads 121 at 0.5 cm, and 727.5 reads 727 at 3 cm.
    static const std::string distanceDoc =
        "An infrared distance sensor on analog `port` (0-5), mounted at `x`, `y` cm (-500 to 500) in the robot's "
        "frame, looking `angle` rad (-6.2832 to 6.2832) from the robot's heading and seeing walls up to `range` cm "
        "(0.1 to 10000) away. Its reading, by the distance d to the wall: 0 at contact, rising by 242.5 per cm "
        "(121 at 0.5 cm, 242 at 1 cm, 485 at 2 cm) to 727 at 3 cm; 727 from 3 to 10 cm; then falling (421 at 20 "
        "cm, 279 at 30 cm) to about 200 just below 45 cm; 188 from 45 cm on; 275 when no wall is within `range`." +
        noiseDoc;
    m.def(
        "LineSensor",
        [](int port, float x, float y, std::string name, float noise) {
            // The initialiser covers the kind, name and position, in the struct's member order.
            // Angle and range keep the struct's defaults, since a line sensor takes neither.
            sim::SensorMount mount{sim::SensorKind::LineSensor, std::move(name), x, y};
            mount.noise = noise;
            return sensor(port, std::move(mount));
        },
        py::arg("port"), py::arg("x") = 0.0f, py::arg("y") = 0.0f, py::arg("name") = "",
        py::arg("noise") = shown(fallback.noise), lineDoc.c_str());
    m.def(
        "DistanceSensor",
        [](int port, float x, float y, float angle, float range, std::string name, float noise) {
            // The remaining fields are set one by one before sensor() runs, because the check has
            // to see the complete mount.
            sim::SensorMount mount{sim::SensorKind::DistanceSensor, std::move(name), x, y};
            mount.mountAngle = angle;
            mount.range = range;
            mount.noise = noise;
            return sensor(port, std::move(mount));
        },
        py::arg("port"), py::arg("x") = 0.0f, py::arg("y") = 0.0f, py::arg("angle") = 0.0f,
        py::arg("range") = shown(fallback.range), py::arg("name") = "", py::arg("noise") = shown(fallback.noise),
        distanceDoc.c_str());
}

// Keeps the class object in a variable so that the loop at the end can add one static factory for
// each side to it.
void registerBumpers(py::module_& m) {
    py::class_<sim::BumpPlacement> bumper(
        m, "BumpSensor",
        "A bump (touch) sensor on digital `port` (0-15): reads True while the stretch of the footprint's outline "
        "from (`x1`, `y1`) to (`x2`, `y2`) touches a wall (comes within 0.05 cm of it). The ends are in cm in the "
        "robot's frame (forward, left of the pose point) and must lie on one side of the footprint, each within "
        "0.5 cm of it; sim.Robot checks that. BumpSensor.front(port) and its kin cover a whole side.");
    bumper
        .def(py::init([](int port, float x1, float y1, float x2, float y2, std::string name) {
                 // A stretch carries its own ends. The footprint is not known here, so checkBumper
                 // sees the sensor alone; whether the ends lie on the outline is tested when a
                 // Robot is made from it.
                 return checked(sim::BumpPlacement{port, {std::move(name), sim::BumpSide::Stretch, x1, y1, x2, y2}},
                                sim::checkBumper);
             }),
             py::arg("port"), py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"), py::arg("name") = "")
        .def_readonly("port", &sim::BumpPlacement::port)
        .def_property_readonly("x1", [](const sim::BumpPlacement& b) { return b.mount.x1; })
        .def_property_readonly("y1", [](const sim::BumpPlacement& b) { return b.mount.y1; })
        .def_property_readonly("x2", [](const sim::BumpPlacement& b) { return b.mount.x2; })
        .def_property_readonly("y2", [](const sim::BumpPlacement& b) { return b.mount.y2; })
        .def_property_readonly(
            "side",
            [](const sim::BumpPlacement& b) -> std::optional<std::string> {
                // A stretch has an empty string in the name table; Python gets None instead, which
                // is easier to test for.
                if (b.mount.side == sim::BumpSide::Stretch) {
                    return std::nullopt;
                }
                return sideName(b.mount.side);
            },
            "\"front\", \"rear\", \"left\" or \"right\" for a whole side; None for a stretch")
        .def_property_readonly("name", [](const sim::BumpPlacement& b) { return b.mount.name; })
        .def("__repr__", &bumperRepr);
    // Starts at 1 to pass over the stretch, whose name is empty and could not name a method. With
    // five table entries it runs from 1 to 4 and adds front, rear, left and right.
    for (int value = 1; value < static_cast<int>(std::size(kSideNames)); ++value) {
        const auto side = static_cast<sim::BumpSide>(value);
        // pybind11 copies the name and the docstring.
        const std::string doc = std::string("A bump sensor on digital `port` (0-15) covering the whole ") +
                                sideName(side) + " side of the footprint; sim.Robot fills in its ends.";
        // The lambda captures `side` by value, because Python calls it long after the loop
        // variable is gone.
        bumper.def_static(
            sideName(side),
            [side](int port, std::string name) {
                // The ends are not given and stay at the struct's defaults. They depend on the
                // footprint, so they get their values when the sensor goes into a Robot; until
                // then x1 to y2 of this object say nothing about the side.
                return checked(sim::BumpPlacement{port, {std::move(name), side}}, sim::checkBumper);
            },
            py::arg("port"), py::arg("name") = "", doc.c_str());
    }
}

// Must run before registerRobot, which converts a WheelLayout into a default argument and needs
// the class for that.
void registerWheels(py::module_& m) {
    py::enum_<sim::DriveLayout>(m, "DriveLayout", "How the wheels drive the robot.")
        .value("TWO_WHEEL", sim::DriveLayout::TwoWheel)
        .value("FOUR_WHEEL", sim::DriveLayout::FourWheel);

    // The native struct has four slots for either layout. The ports and reversed properties return
    // just those in use, so a default TwoWheel reports (0, 1) and not (0, 1, 0, 0).
    py::class_<sim::WheelLayout>(m, "Wheels",
                               "Which motor port drives each wheel, and whether it turns against its motor. Made by "
                               "TwoWheel() and FourWheel().")
        .def_readonly("layout", &sim::WheelLayout::layout)
        .def_property_readonly("ports",
                               [](const sim::WheelLayout& w) {
                                   return py::tuple(py::cast(std::vector<int>(w.ports.begin(), w.ports.begin() + w.count())));
                               })
        .def_property_readonly("reversed",
                               [](const sim::WheelLayout& w) {
                                   // The flags go through a vector<bool>, which pybind11 casts to
                                   // a list of Python bools, and then into a tuple.
                                   return py::tuple(
                                       py::cast(std::vector<bool>(w.reversed.begin(), w.reversed.begin() + w.count())));
                               })
        .def("__repr__", &wheelsRepr);

    m.def(
        "TwoWheel",
        [](int leftPort, int rightPort, bool leftReversed, bool rightReversed) {
            // Slots 2 and 3 are filled with port 0 and false. They are padding and not wheels, so
            // code that reads the arrays must stop at count().
            return checked(sim::WheelLayout{sim::DriveLayout::TwoWheel, {leftPort, rightPort, 0, 0},
                                          {leftReversed, rightReversed, false, false}},
                           sim::checkWheels);
        },
        py::arg("left_port") = 0, py::arg("right_port") = 1, py::arg("left_reversed") = false,
        py::arg("right_reversed") = false, "Differential drive: a left and a right wheel on motor ports 0-3.");
    m.def(
        "FourWheel",
        [](const std::vector<int>& ports, const std::vector<bool>& reversed) {
            // Must come before the copies: the target arrays have four slots and std::copy does
            // not check bounds, so a longer list would write past their end and a shorter one
            // would leave default slots behind.
            if (ports.size() != 4 || reversed.size() != 4) {
                throw py::value_error("FourWheel needs 4 ports and 4 reversed flags, one per wheel");
            }
            sim::WheelLayout wheels{sim::DriveLayout::FourWheel};
            // The order is kept, so the position in the list decides the wheel: even entries are
            // on the left, odd ones on the right.
            std::copy(ports.begin(), ports.end(), wheels.ports.begin());
            std::copy(reversed.begin(), reversed.end(), wheels.reversed.begin());
            return checked(wheels, sim::checkWheels);
        },
        py::arg("ports") = std::vector<int>{0, 1, 2, 3}, py::arg("reversed") = std::vector<bool>(4, false),
        "Four omnidirectional wheels on motor ports 0-3: wheels 0 and 2 on the left, 1 and 3 on the right.");
}

// Every number of the description with its unit, range and default, from the ranges
// that the checks apply.
std::string robotDoc(const sim::DriveConfig& defaults) {
    // The top speed is computed from the defaults and cut to two decimals, so this sentence
    // follows a change of the motor or friction defaults. The wheel size, the ports and the units
    // around it are fixed text.
    std::string doc =
        "A simulated robot. The drive geometry is in m, the footprint, pivot and sensor mounts in cm. The defaults "
        "describe a small two-wheeled robot with motors on ports 0 (left) and 1 (right), 6 cm wheels and, with "
        "their friction, " +
        fmt::format("{:.2f}", sim::topSpeed(defaults)) +
        " m/s at full speed (top_speed). A value outside its range raises ValueError naming the parameter, its unit "
        "and the range. "
        "rad_per_tick is the encoder's tick size; a devio.Motor on a wheel's port must be calibrated with the same "
        "ticks_to_rad while the simulator is attached.\n\nKeyword arguments (unit, accepted range, default):\n";
    // Adds one indented line for each number, in the form "name: unit, low to high, default
    // value". A parameter added to robotNumbers appears here by itself, while the constructor, the
    // property and robotRepr each need their own entry.
    for (const sim::RangedNumber& entry : sim::robotNumbers(defaults)) {
        doc += "  " + std::string(entry.range.name) + ": " + std::string(entry.range.unit) + ", " +
               number(entry.range.low) + " to " + number(entry.range.high) + ", default " + number(entry.value) + "\n";
    }
    return doc + "  wheels: sim.TwoWheel() or sim.FourWheel(); sensors: a list of sim.LineSensor and sim.DistanceSensor; "
                 "bumpers: a list of sim.BumpSensor (on the footprint's outline, one per digital port)";
}

// Binds the native config as the Python class Robot. Its arguments are keyword-only, since so many
// floats in a row would be easy to swap by position. Wheels, sensors and bumpers are not plain
// fields: helpers spread them into the config on the way in and collect them again for the
// properties.
void registerRobot(py::module_& m) {
    // One default config feeds the docstring and the signature, so both show the same values.
    const sim::DriveConfig d;
    static const std::string doc = robotDoc(d);
    py::class_<sim::DriveConfig>(m, "Robot", doc.c_str())
        .def(py::init([](std::string name, sim::WheelLayout wheels, float wheelRadius, float trackWidth, float wheelBase,
                         float footprintWidth, float footprintLength, float pivotX, float pivotY, float maxWheelRate,
                         float timeConstant, float radPerTick, float ticksPerSecondPerBemf, float viscousFriction,
                         float coulombFriction, float bemfNoise, float wallFriction,
                         const std::vector<sim::SensorPlacement>& sensors,
                         const std::vector<sim::BumpPlacement>& bumpers) {
                 // Starts from the defaults and overwrites them. The robot is local until the
                 // return, so a check that throws halfway discards it and Python sees just the
                 // ValueError.
                 sim::DriveConfig robot;
                 robot.name = std::move(name);
                 // Checked before it is applied, so applyWheels works on an accepted layout.
                 sim::checkWheels(wheels);
                 sim::applyWheels(robot, wheels);
                 robot.wheelRadius = wheelRadius;
                 robot.trackWidth = trackWidth;
                 robot.wheelBase = wheelBase;
                 // Both footprint sizes must be set before the bumpers further down are handled.
                 robot.footprintWidth = footprintWidth;
                 robot.footprintLength = footprintLength;
                 robot.pivotX = pivotX;
                 robot.pivotY = pivotY;
                 robot.maxWheelRate = maxWheelRate;
                 robot.motorTimeConstant = timeConstant;
                 robot.radPerTick = radPerTick;
                 robot.ticksPerSecondPerBemf = ticksPerSecondPerBemf;
                 robot.viscousFriction = viscousFriction;
                 robot.coulombFriction = coulombFriction;
                 robot.bemfNoiseScale = bemfNoise;
                 robot.wallFriction = wallFriction;
                 // Each sensor was checked when it was made; this call gets the whole list, where
                 // sensors can be compared with each other. It precedes applySensors, so a
                 // rejected list is not written into the robot.
                 sim::checkSensors(sensors);
                 sim::applySensors(robot, sensors);
                 // After the footprint, which named sides take their ends from.
                 sim::checkBumpers(robot, bumpers);
                 // Works on the list that was just checked against this robot, so nothing that
                 // changes the footprint may come between the two calls.
                 sim::applyBumpers(robot, bumpers);
                 // Last, because it judges the complete robot; a field assigned after this line
                 // would escape the check.
                 sim::checkRobot(robot);
                 return robot;
             }),
             py::kw_only(), py::arg("name") = d.name, py::arg("wheels") = sim::wheelLayout(d),
             py::arg("wheel_radius") = shown(d.wheelRadius), py::arg("track_width") = shown(d.trackWidth),
             py::arg("wheel_base") = shown(d.wheelBase), py::arg("footprint_width") = shown(d.footprintWidth),
             py::arg("footprint_length") = shown(d.footprintLength), py::arg("pivot_x") = shown(d.pivotX),
             py::arg("pivot_y") = shown(d.pivotY), py::arg("max_wheel_rate") = shown(d.maxWheelRate),
             py::arg("time_constant") = shown(d.motorTimeConstant), py::arg("rad_per_tick") = shown(d.radPerTick),
             py::arg("ticks_per_second_per_bemf") = shown(d.ticksPerSecondPerBemf),
             py::arg("viscous_friction") = shown(d.viscousFriction), py::arg("coulomb_friction") = shown(d.coulombFriction),
             py::arg("bemf_noise") = shown(d.bemfNoiseScale), py::arg("wall_friction") = shown(d.wallFriction),
             py::arg("sensors") = std::vector<sim::SensorPlacement>{},
             py::arg("bumpers") = std::vector<sim::BumpPlacement>{})
        .def_readonly("name", &sim::DriveConfig::name)
        .def_property_readonly("wheels", &sim::wheelLayout)
        .def_readonly("wheel_radius", &sim::DriveConfig::wheelRadius, "m")
        .def_readonly("track_width", &sim::DriveConfig::trackWidth, "m between the left and right wheels")
        .def_readonly("wheel_base", &sim::DriveConfig::wheelBase, "m between front and rear axles (FourWheel)")
        .def_readonly("footprint_width", &sim::DriveConfig::footprintWidth, "cm across the heading")
        .def_readonly("footprint_length", &sim::DriveConfig::footprintLength, "cm along the heading")
        .def_readonly("pivot_x", &sim::DriveConfig::pivotX,
                      "cm: where the pose point (about which the robot turns) sits in the chassis, forward")
        .def_readonly("pivot_y", &sim::DriveConfig::pivotY, "cm: the same, to the left")
        .def_readonly("max_wheel_rate", &sim::DriveConfig::maxWheelRate, "rad/s of a wheel at 100 %")
        .def_readonly("time_constant", &sim::DriveConfig::motorTimeConstant, "s for a wheel to follow its command")
        .def_readonly("rad_per_tick", &sim::DriveConfig::radPerTick,
                      "rad: wheel angle of one encoder tick (a Motor's calibration ticks_to_rad must match it)")
        .def_readonly("ticks_per_second_per_bemf", &sim::DriveConfig::ticksPerSecondPerBemf,
                      "encoder ticks per second of one BEMF unit")
        .def_readonly("viscous_friction", &sim::DriveConfig::viscousFriction, "1/s")
        .def_readonly("coulomb_friction", &sim::DriveConfig::coulombFriction,
                      "rad/s^2; a wheel at rest moves only once its drive exceeds it")
        .def_readonly("bemf_noise", &sim::DriveConfig::bemfNoiseScale, "BEMF units of noise; 0 reads exactly")
        .def_readonly("wall_friction", &sim::DriveConfig::wallFriction,
                      "coefficient of friction between the footprint and a wall: how much of a slide along it a push "
                      "into it holds back")
        .def_property_readonly("sensors", &sim::sensorPlacements)
        .def_property_readonly("bumpers", &sim::bumpPlacements)
        .def_property_readonly(
            "top_speed", [](const sim::DriveConfig& r) { return sim::topSpeed(r); },
            "m/s the robot settles at driving straight ahead with every wheel at 100 %: max_wheel_rate less what "
            "the friction takes, times wheel_radius (0 when the motors cannot overcome the static friction). "
            "Figured for the virtual clock's 0.05 s steps; shorter steps settle slightly faster.")
        .def("__repr__", &robotRepr);
}

}  // namespace

// The entry point for the module. Wheels must come before Robot, whose default `wheels` argument
// is converted to a Python object during registration and would throw without its class. Sensors
// and bumpers also come first, so that Robot's signature shows their Python names. A new
// description type that Robot takes as an argument belongs above registerRobot.
void registerSimTypes(py::module_& m) {
    registerPose(m);
    registerWorld(m);
    registerSensors(m);
    registerBumpers(m);
    registerWheels(m);
    registerRobot(m);
}

}  // namespace tessik::bindings::devio

// devio.sim objects: the Box and Cylinder descriptions (checked by the native ConfigCheck,
// std::invalid_argument -> ValueError) and what a simulator reads of them as it runs.

#include <utility>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "SimRegistration.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/WorldObject.hpp"
#include "sim/services/ConfigCheck.hpp"
#include "sim/services/Simulation.hpp"
#include "sim_repr.hpp"

namespace py = pybind11;
namespace sim = tessik::sim;

namespace tessik::bindings::devio {

namespace {

using Point = std::pair<float, float>;

const char* shapeName(sim::ObjectShape shape) { return shape == sim::ObjectShape::Cylinder ? "Cylinder" : "Box"; }

// Only the shape is set; the other values are the ones WorldObject starts with. The repr, the doc
// text and the Python signatures take their defaults from here, so a default changed in
// WorldObject changes in all three.
sim::WorldObject defaults(sim::ObjectShape shape) {
    sim::WorldObject object;
    object.shape = shape;
    return object;
}

// Gives Python a new list of (x, y) tuples in path order; changing that list does not change the
// object.
std::vector<Point> pathPoints(const sim::WorldObject& object) {
    std::vector<Point> points;
    for (const sim::PathPoint& p : object.path) {
        points.emplace_back(p.x, p.y);
    }
    return points;
}

// The position, then what differs from the shape's defaults.
std::string objectRepr(const sim::WorldObject& object) {
    // The comparison object needs the same shape because the two lists of numbers are paired by
    // index below: entry i of both has to be the same quantity, and `base` must be no shorter than
    // `mine`.
    const sim::WorldObject d = defaults(object.shape);
    Repr repr(shapeName(object.shape));
    repr.value(number(object.start.x)).value(number(object.start.y)).changed("heading", object.start.heading, 0.0f);
    // After x, y and heading, which lead.
    const std::vector<sim::RangedNumber> mine = sim::objectNumbers(object);
    const std::vector<sim::RangedNumber> base = sim::objectNumbers(d);
    // Entries 0 to 2 are printed already, so starting lower would show them twice. A number added
    // to objectNumbers has to go after those three; it then appears in the repr by itself when it
    // differs from its default.
    for (std::size_t i = 3; i < mine.size(); ++i) {
        repr.changed(mine[i].range.name, mine[i].value, base[i].value);
    }
    if (object.moving()) {
        repr.field("path", py::repr(py::cast(pathPoints(object))).cast<std::string>());
    }
    if (!object.name.empty()) {
        // Python's repr adds the quotes and escapes, so a name with a quote or a line break in it
        // still prints as a valid string literal.
        repr.field("name", py::repr(py::str(object.name)).cast<std::string>());
    }
    return repr.str();
}

// Every number with its unit, range and default, from the ranges the checks apply.
std::string objectDoc(sim::ObjectShape shape, const char* what) {
    std::string doc = std::string(what) +
                      " It slides and turns on the floor when pushed, slowed by its floor friction, stops against "
                      "walls and other objects, and distance sensors, bump sensors and contacts meet it as they "
                      "meet a wall (line sensors see through it). Given a `path` of [x, y] points (cm), it is a "
                      "moving obstacle instead: from its start it goes in straight lines through the points and "
                      "back to its start, round and round, at `speed`, keeping its heading; it pushes what is in "
                      "its way and nothing pushes it. A value outside its range raises ValueError naming it, its "
                      "unit and the range.\n\nArguments (unit, accepted range, default):\n";
    // The numbers are taken from a default object, so entry.value is the default to print.
    for (const sim::RangedNumber& entry : sim::objectNumbers(defaults(shape))) {
        const std::string unit = entry.range.unit.empty() ? std::string("a plain number") : std::string(entry.range.unit);
        // x and y have no default in the signatures, so none is printed for them. The match is by
        // name: renaming either entry in objectNumbers would make the text promise a default that
        // the call does not have.
        const bool required = entry.range.name == "x" || entry.range.name == "y";
        doc += "  " + std::string(entry.range.name) + ": " + unit + ", " + number(entry.range.low) + " to " +
               number(entry.range.high) + (required ? "" : ", default " + number(entry.value)) + "\n";
    }
    // Path and name are not among the numbers, so these two entries are fixed text; a change to
    // the accepted path range has to be made here by hand.
    return doc + "  path: a list of [x, y] points in cm (-100000 to 100000), default none\n"
                 "  name: a label for contacts and read-outs, default \"\"";
}

// Box and Cylinder both build through here, so both pass the same check. The parameters from x to
// speed are all floats, so the compiler does not notice two of them swapped: a new order must be
// matched in both callers.
sim::WorldObject made(sim::ObjectShape shape, float x, float y, float heading, float length, float width, float mass,
                      float friction, float speed, const std::vector<Point>& path, std::string name) {
    sim::WorldObject object;
    object.shape = shape;
    object.name = std::move(name);
    object.start = {x, y, heading};
    object.length = length;
    object.width = width;
    object.mass = mass;
    object.friction = friction;
    object.speed = speed;
    for (const Point& p : path) {
        object.path.push_back({p.first, p.second});
    }
    // Checked before the heading is wrapped, since wrapping first could bring a heading that is
    // out of range back into it and hide the mistake. An accepted heading of 7 rad is then stored
    // one turn lower, as about 0.717. If the check throws, no object reaches Python.
    sim::checkObject(object);
    object.start.heading = sim::wrapAngle(heading);
    return object;
}

}  // namespace

void registerSimObjects(py::module_& m) {
    py::enum_<sim::ObjectShape>(m, "ObjectShape", "The shape of an object: a BOX or a CYLINDER.")
        .value("BOX", sim::ObjectShape::Box)
        .value("CYLINDER", sim::ObjectShape::Cylinder);

    // With no constructor bound, Object(...) raises TypeError and Python code has to go through
    // Box or Cylinder; as the attributes are read-only, the values stay as they were checked.
    py::class_<sim::WorldObject>(m, "Object",
                                 "A box or cylinder on the floor, or a moving obstacle. Made by Box() and Cylinder().")
        .def_readonly("shape", &sim::WorldObject::shape)
        .def_readonly("name", &sim::WorldObject::name)
        .def_property_readonly("x", [](const sim::WorldObject& o) { return o.start.x; }, "cm, the centre at the start")
        .def_property_readonly("y", [](const sim::WorldObject& o) { return o.start.y; }, "cm")
        .def_property_readonly("heading", [](const sim::WorldObject& o) { return o.start.heading; }, "rad")
        .def_readonly("length", &sim::WorldObject::length, "cm along the heading (a cylinder: its diameter)")
        .def_readonly("width", &sim::WorldObject::width, "cm across the heading (a cylinder: its diameter)")
        .def_property_readonly(
            "diameter", [](const sim::WorldObject& o) { return o.width; }, "cm (a box: its width)")
        .def_readonly("mass", &sim::WorldObject::mass, "kg")
        .def_readonly("friction", &sim::WorldObject::friction, "coefficient of friction against the floor")
        .def_readonly("speed", &sim::WorldObject::speed, "cm/s along the path of a moving obstacle")
        .def_property_readonly("path", &pathPoints, "the [x, y] points (cm) of a moving obstacle's path")
        .def_property_readonly("moving", &sim::WorldObject::moving, "whether it is a moving obstacle (has a path)")
        .def("__repr__", &objectRepr);

    static const std::string boxDoc =
        objectDoc(sim::ObjectShape::Box, "A box centred at (x, y), `length` cm along its heading and `width` across.");
    static const std::string cylinderDoc =
        objectDoc(sim::ObjectShape::Cylinder, "A cylinder (a can, a ball that slides) centred at (x, y).");
    // The signature defaults come from the same source as the ones objectDoc prints, so help()
    // shows one set of numbers. The heading's 0.0f is the exception: it is written out in both
    // signatures and again in objectRepr, and the three have to agree.
    const sim::WorldObject box = defaults(sim::ObjectShape::Box);
    m.def(
        "Box",
        [](float x, float y, float heading, float length, float width, float mass, float friction, float speed,
           const std::vector<Point>& path, std::string name) {
            return made(sim::ObjectShape::Box, x, y, heading, length, width, mass, friction, speed, path,
                        std::move(name));
        },
        py::arg("x"), py::arg("y"), py::arg("heading") = 0.0f, py::kw_only(), py::arg("length") = shown(box.length),
        py::arg("width") = shown(box.width), py::arg("mass") = shown(box.mass),
        py::arg("friction") = shown(box.friction), py::arg("speed") = shown(box.speed),
        py::arg("path") = std::vector<Point>{}, py::arg("name") = "", boxDoc.c_str());
    // A cylinder has one size, passed as both length and width, so those attributes and `diameter`
    // agree. Its default is the width in `box`, which holds for a cylinder too because defaults()
    // changes the shape and nothing else.
    m.def(
        "Cylinder",
        [](float x, float y, float heading, float diameter, float mass, float friction, float speed,
           const std::vector<Point>& path, std::string name) {
            return made(sim::ObjectShape::Cylinder, x, y, heading, diameter, diameter, mass, friction, speed, path,
                        std::move(name));
        },
        py::arg("x"), py::arg("y"), py::arg("heading") = 0.0f, py::kw_only(), py::arg("diameter") = shown(box.width),
        py::arg("mass") = shown(box.mass), py::arg("friction") = shown(box.friction),
        py::arg("speed") = shown(box.speed), py::arg("path") = std::vector<Point>{}, py::arg("name") = "",
        cylinderDoc.c_str());
}

// Separate from registerSimObjects because the two run at different times: Object has to be
// registered before World, while this one adds to Simulator, which has to exist by then.
void registerSimObjectStates(py::module_& m) {
    py::class_<sim::ObjectState>(m, "ObjectState",
                                 "An object of the world as the simulator has it now: its pose (centre in cm, "
                                 "heading in rad), velocity and the path it took. Simulator.objects lists them in "
                                 "the order of world.objects.")
        .def_readonly("pose", &sim::ObjectState::pose)
        .def_property_readonly(
            "velocity", [](const sim::ObjectState& s) { return py::make_tuple(s.velocityX, s.velocityY); },
            "(x, y) in cm/s")
        .def_readonly("turn_rate", &sim::ObjectState::turnRate, "rad/s, counter-clockwise")
        .def_readonly("resting", &sim::ObjectState::resting, "whether it is at rest")
        .def_property_readonly(
            "track", [](const sim::ObjectState& s) { return s.track.poses(); },
            "The poses it passed through, oldest first (one every 0.25 cm or 0.02 rad it moved, thinned past 2000)")
        .def("__repr__", [](const sim::ObjectState& s) {
            return Repr("ObjectState")
                .field("pose", py::repr(py::cast(s.pose)).cast<std::string>())
                .field("velocity", fmt::format("({}, {})", number(s.velocityX), number(s.velocityY)))
                .field("resting", s.resting ? "True" : "False")
                .str();
        });

    // Wraps the class already in the module instead of registering Simulation anew, which pybind11
    // refuses for a type it knows. If Simulator is not there yet, the lookup raises AttributeError
    // and the import fails.
    py::class_<sim::Simulation>(m.attr("Simulator"))
        .def_property_readonly("objects", &sim::Simulation::objects,
                               "Every object of the world as it is now (ObjectState), in the order of "
                               "world.objects.");
}

}  // namespace tessik::bindings::devio

// Module entry of odometry: the foundation records, then the one interface class. No
// constructor: the objects come from native code, under shared ownership.

#include <memory>

#include <pybind11/pybind11.h>

#include "ModuleEntry.hpp"
#include "tessik/odometry/IOdometry.hpp"

namespace py = pybind11;
using tessik::odometry::IOdometry;

namespace {

constexpr const char* kAbsoluteHeadingDoc =
    "Internal: absolute IMU heading unaffected by reset().\n"
    "\n"
    "Phase 4 of the absolute-motion plan retired this as a Python\n"
    "user-facing API \u2014 read the world heading from\n"
    "``robot.localization.get_pose().heading`` instead. The C++\n"
    "Localization service still consumes this internally.\n"
    "\n"
    "Returns:\n"
    "    Heading in radians (CCW-positive). Stable across odometry resets.";

constexpr const char* kPathLengthDoc =
    "Get cumulative path length (odometer) in meters.\n"
    "\n"
    "Monotonically increasing \u2014 NOT affected by reset().\n"
    "Accumulates distance traveled each update cycle regardless of direction.\n"
    "\n"
    "Returns:\n"
    "    Total distance traveled in meters since construction.";

// The import comes first; if it fails, the exception leaves before IOdometry is registered.
void registerOdometry(py::module_& m) {
    // Registers Pose, which get_pose returns.
    py::module_::import("ostrel.foundation");
    // The shared_ptr holder lets a Python object co-own the native one, so either side may drop
    // its reference first. It must match the pointer type that native functions return, such as
    // make in odometry_fake. With no init defined, calling IOdometry() from Python raises
    // TypeError. No method releases the interpreter lock, so a long update blocks other Python
    // threads.
    py::class_<IOdometry, std::shared_ptr<IOdometry>>(m, "IOdometry")
        .def("update", &IOdometry::update, py::arg("dt"))
        .def("get_pose", &IOdometry::get_pose)
        .def("get_absolute_heading", &IOdometry::get_absolute_heading, kAbsoluteHeadingDoc)
        .def("get_path_length", &IOdometry::get_path_length, kPathLengthDoc)
        .def("reset", &IOdometry::reset);
}

PyModuleDef odometryDef{};

}  // namespace

// The importer finds this symbol by the module name, so renaming it also means changing the string
// below and the import in odometry_fake.
extern "C" PYBIND11_EXPORT PyObject* PyInit_odometry() {
    return tessik::bindings::moduleEntry("odometry", "Python bindings for tessik-odometry", odometryDef,
                                         registerOdometry);
}

// ostrel.foundation: registers the shared records with the binding type registry,
// so that devio and odometry convert them alike.

#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <fmt/format.h>

#include "ModuleEntry.hpp"
#include "tessik/foundation/MotorCalibration.hpp"
#include "tessik/foundation/Pose.hpp"

namespace py = pybind11;
using tessik::foundation::MotorCalibration;
using tessik::foundation::Pose;

namespace {

// Python's own float repr, so reprs read back as the same values.
std::string floatRepr(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

// Passed to moduleEntry as the callback that fills the module. The exposed methods take and return
// these classes by their registered types, so a call that returns a Pose fails with a TypeError if
// this has not run first.
void registerFoundation(py::module_& m) {
    // The argument defaults are read from a default-built MotorCalibration, so Python follows the
    // native initial values without a second copy here. Assigning a field runs no range check, so
    // code that changes one must call validate to learn that it is out of range.
    py::class_<MotorCalibration>(m, "MotorCalibration", "Encoder and velocity-filter calibration of a motor.")
        .def(py::init([](double ticks_to_rad, double vel_lpf_alpha) {
                 return MotorCalibration{ticks_to_rad, vel_lpf_alpha};
             }),
             py::arg("ticks_to_rad") = MotorCalibration{}.ticks_to_rad,
             py::arg("vel_lpf_alpha") = MotorCalibration{}.vel_lpf_alpha)
        .def_readwrite("ticks_to_rad", &MotorCalibration::ticks_to_rad, "Radians per encoder tick (> 0).")
        .def_readwrite("vel_lpf_alpha", &MotorCalibration::vel_lpf_alpha,
                       "Smoothing factor of the velocity low-pass filter, in [0, 1].")
        .def("validate", &MotorCalibration::validate, "Raise ValueError if a field is out of range.")
        .def(py::self == py::self)
        .def("__repr__", [](const MotorCalibration& c) {
            return fmt::format("MotorCalibration(ticks_to_rad={}, vel_lpf_alpha={})", floatRepr(c.ticks_to_rad),
                               floatRepr(c.vel_lpf_alpha));
        });

    // Python passes x, y, heading, but the native record starts with heading, so the constructor
    // reorders them: Pose(1, 2, 0.5) becomes Pose{0.5, 1, 2}.
    py::class_<Pose>(m, "Pose", "Planar pose: x, y in metres, heading in radians (counter-clockwise positive).")
        .def(py::init([](float x, float y, double heading) { return Pose{heading, x, y}; }),
             py::arg("x") = 0.0f, py::arg("y") = 0.0f, py::arg("heading") = 0.0)
        .def_readwrite("x", &Pose::x)
        .def_readwrite("y", &Pose::y)
        .def_readwrite("heading", &Pose::heading)
        .def(py::self == py::self)
        .def("__repr__", [](const Pose& p) {
            // The constructor takes x and y as float and floatRepr widens them to double, so
            // Pose(x=0.1) prints x=0.10000000149011612, which rounds back to the same float.
            return fmt::format("Pose(x={}, y={}, heading={})", floatRepr(p.x), floatRepr(p.y), floatRepr(p.heading));
        });
}

// Needs static storage, because the interpreter keeps a pointer to the definition after the init
// function returns.
PyModuleDef foundationDef{};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_foundation() {
    return tessik::bindings::moduleEntry("foundation", "Shared foundation records of the ostrel robot stack",
                                         foundationDef, registerFoundation);
}

// Servo: position commands, enable and disable, and the class-level switch-off.

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "tessik/devio/servo/Servo.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

using tessik::devio::servo::Servo;

// Only the easing of set_smooth_position has a default, so a call with just a target and a speed
// passes 3. fully_disable_all is static and is called on the class itself, with no Servo made. No
// call guard here releases the interpreter lock.
void registerServo(py::module_& m) {
    py::class_<Servo>(m, "Servo")
        .def(py::init<std::int32_t>(), py::arg("port"))
        .def("set_position", &Servo::setPosition, py::arg("position"))
        .def("get_position", &Servo::getPosition)
        .def("enable", &Servo::enable)
        .def("disable", &Servo::disable)
        .def_property_readonly("port", &Servo::getPort)
        .def_static("fully_disable_all", &Servo::fullyDisableAll)
        .def("set_smooth_position", &Servo::setSmoothPosition, py::arg("target_deg"), py::arg("speed_deg_per_sec"),
             py::arg("easing") = 3);
}

}  // namespace tessik::bindings::devio

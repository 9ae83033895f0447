// AnalogSensor and DigitalSensor: a constructor, read() and the read-only port.

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "tessik/devio/analog/AnalogSensor.hpp"
#include "tessik/devio/digital/DigitalSensor.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

using tessik::devio::analog::AnalogSensor;
using tessik::devio::digital::DigitalSensor;

void registerSensors(py::module_& m) {
    // The port has no default, and an integer outside 32 bits, such as 2147483648, raises
    // TypeError before the constructor runs. The port property has no setter, so assigning to it
    // raises AttributeError.
    py::class_<AnalogSensor>(m, "AnalogSensor")
        .def(py::init<std::int32_t>(), py::arg("port"))
        .def("read", &AnalogSensor::read)
        .def_property_readonly("port", &AnalogSensor::getPort);

    // No base is named, so Python sees no relation between the two sensor classes.
    py::class_<DigitalSensor>(m, "DigitalSensor")
        .def(py::init<std::int32_t>(), py::arg("port"))
        .def("read", &DigitalSensor::read)
        .def_property_readonly("port", &DigitalSensor::getPort);
}

}  // namespace tessik::bindings::devio

// Bare methods with the signatures of Motor.set_speed, AnalogSensor.read and
// IMU.get_yaw_rate: what a binding call costs when the native side does nothing.

#include <cstdint>

#include <pybind11/pybind11.h>

#include "ModuleEntry.hpp"

namespace py = pybind11;

namespace {

struct BareDevice {
    std::int32_t lastPercent = 0;
    std::uint16_t value = 512;
    float rate = 0.0f;

    void setSpeed(std::int32_t percent) { lastPercent = percent; }
    std::uint16_t read() { return value; }
    float getYawRate() { return rate; }
};

void registerBaseline(py::module_& m) {
    py::class_<BareDevice>(m, "BareDevice")
        .def(py::init<>())
        .def("set_speed", &BareDevice::setSpeed, py::arg("percent"))
        .def("read", &BareDevice::read)
        .def("get_yaw_rate", &BareDevice::getYawRate);
}

PyModuleDef baselineDef{};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_devio_bench_baseline() {
    return tessik::bindings::moduleEntry("devio_bench_baseline", "Baseline of the devices benchmark", baselineDef,
                                         registerBaseline);
}

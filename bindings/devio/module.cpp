// Module entry of devio: the foundation records first, then every device class in
// a fixed order (base classes before the classes derived from them).

#include <pybind11/pybind11.h>

#include "ModuleEntry.hpp"
#include "Registration.hpp"

namespace py = pybind11;
namespace reg = tessik::bindings::devio;

namespace {

void registerDevio(py::module_& m) {
    // Registers MotorCalibration and Pose, which the device classes convert.
    py::module_::import("ostrel.foundation");
    reg::registerIMU(m);
    reg::registerSensors(m);
    reg::registerMotors(m);
    reg::registerServo(m);
    reg::registerOdometryBridge(m);
    reg::registerPlatform(m);
    reg::registerSim(m);
    reg::registerWatchdog(m);
    reg::registerLogging(m);
}

PyModuleDef devioDef{};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_devio() {
    return tessik::bindings::moduleEntry("devio", "Python bindings for tessik-devio", devioDef, registerDevio);
}

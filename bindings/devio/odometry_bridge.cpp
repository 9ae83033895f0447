// IOdometryBridge and OdometryBridge: Python makes bridges and hands them to native
// components, which hold them by shared ownership; it calls none of their operations.

#include <memory>

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "odometry_bridge/OdometryBridge.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

using tessik::devio::odometry_bridge::IOdometryBridge;
using tessik::devio::odometry_bridge::OdometryBridge;

void registerOdometryBridge(py::module_& m) {
    py::class_<IOdometryBridge, std::shared_ptr<IOdometryBridge>>(
        m, "IOdometryBridge", "Abstract interface for coprocessor odometry communication.");

    py::class_<OdometryBridge, IOdometryBridge, std::shared_ptr<OdometryBridge>>(
        m, "OdometryBridge", "Platform-provided odometry bridge for coprocessor communication.")
        .def(py::init<>());
}

}  // namespace tessik::bindings::devio

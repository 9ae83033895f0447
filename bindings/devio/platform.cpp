// devio.platform: the health-check records, its exception and the static Platform entry.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Registration.hpp"
#include "tessik/devio/platform/Platform.hpp"
#include "tessik/devio/platform/ProbeFailedError.hpp"

namespace py = pybind11;
namespace hc = tessik::devio::platform;

namespace tessik::bindings::devio {

void registerPlatform(py::module_& m) {
    auto platform = m.def_submodule("platform", "Hardware health-check API");

    py::enum_<hc::Component>(platform, "Component")
        .value("STM32_BRIDGE", hc::Component::STM32_BRIDGE)
        .value("IMU", hc::Component::IMU)
        .value("MOTORS", hc::Component::MOTORS)
        .export_values();

    py::class_<hc::ComponentStatus>(platform, "ComponentStatus")
        .def_readonly("component", &hc::ComponentStatus::component)
        .def_readonly("ok", &hc::ComponentStatus::ok)
        .def_readonly("detail", &hc::ComponentStatus::detail)
        .def("__repr__", &hc::repr);

    py::class_<hc::ProbeResult>(platform, "ProbeResult")
        .def_readonly("ok", &hc::ProbeResult::ok)
        // A read-only member is returned with reference_internal: each access builds a new
        // list whose items are the result's own entries and keep the result alive.
        .def_readonly("components", &hc::ProbeResult::components)
        .def("failed_components", &hc::ProbeResult::failed_components)
        .def("summary", &hc::ProbeResult::summary)
        .def("__bool__", [](const hc::ProbeResult& result) { return result.ok; })
        .def("__repr__", &hc::ProbeResult::summary);

    py::class_<hc::ProbeOptions>(platform, "ProbeOptions")
        .def(py::init<>())
        .def_readwrite("stm32_timeout_ms", &hc::ProbeOptions::stm32_timeout_ms)
        .def_readwrite("imu_timeout_ms", &hc::ProbeOptions::imu_timeout_ms)
        .def_readwrite("motor_timeout_ms", &hc::ProbeOptions::motor_timeout_ms)
        .def_readwrite("require_stm32", &hc::ProbeOptions::require_stm32)
        .def_readwrite("require_imu", &hc::ProbeOptions::require_imu)
        .def_readwrite("require_motors", &hc::ProbeOptions::require_motors);

    // Raised with the summary as its message; the failed result stays on the native side.
    py::register_exception<hc::ProbeFailedError>(platform, "ProbeFailedError", PyExc_RuntimeError);

    // The default options are converted once, here, and shared by every call that omits them.
    py::class_<hc::Platform>(platform, "Platform")
        .def_static("probe", &hc::Platform::probe, py::arg("options") = hc::ProbeOptions{})
        .def_static("require_healthy", &hc::Platform::require_healthy, py::arg("options") = hc::ProbeOptions{})
        .def_static("set_mock_probe_failure", &hc::Platform::set_mock_probe_failure, py::arg("component"),
                    py::arg("fail"))
        .def_static("clear_mock_probe_failures", &hc::Platform::clear_mock_probe_failures);
}

}  // namespace tessik::bindings::devio

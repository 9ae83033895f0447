// Test support module odometry_fake: hands out native IOdometry objects (dead reckoning)
// and can hold one on the native side, to show shared ownership across the boundary.

#include <memory>

#include <pybind11/pybind11.h>

#include "DeadReckoningOdometry.hpp"
#include "ModuleEntry.hpp"

namespace py = pybind11;
using tessik::odometry::IOdometry;
using tessik::odometry::testing::DeadReckoningOdometry;

namespace {

// The native owner that tests fill and empty; the interpreter holds its lock around every call.
std::shared_ptr<IOdometry>& nativeOwner() {
    static auto* owner = new std::shared_ptr<IOdometry>();  // never destroyed: no teardown order at exit
    return *owner;
}

void registerFake(py::module_& m) {
    // Registers IOdometry, the type every object here is returned as.
    py::module_::import("odometry");
    m.def(
        "make",
        [](double speed, double turn_rate, double heading) -> std::shared_ptr<IOdometry> {
            return std::make_shared<DeadReckoningOdometry>(speed, turn_rate, heading);
        },
        py::arg("speed") = 0.0, py::arg("turn_rate") = 0.0, py::arg("heading") = 0.0,
        "A dead-reckoning odometry moving at `speed` m/s and turning at `turn_rate` rad/s.");
    m.def("keep", [](std::shared_ptr<IOdometry> odometry) { nativeOwner() = std::move(odometry); },
          "Let the native side hold a shared owner of `odometry`.");
    m.def("kept", [] { return nativeOwner(); }, "The object the native side holds, or None.");
    m.def("release", [] { nativeOwner().reset(); }, "Drop the native side's owner.");
    m.def("live_count", &DeadReckoningOdometry::liveCount, "Dead-reckoning objects alive in the process.");
}

PyModuleDef fakeDef{};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_odometry_fake() {
    return tessik::bindings::moduleEntry("odometry_fake", "Native IOdometry objects for tests", fakeDef,
                                         registerFake);
}

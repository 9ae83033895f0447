// IMU: the sensor triples as tuples, and the turn rate about an axis chosen by a mode text.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "imu/IMU.hpp"
#include "tessik/devio/imu/TurnAxis.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

using tessik::devio::imu::IMU;
namespace imu = tessik::devio::imu;

namespace {

using Triple = std::array<float, 3>;

py::tuple toTuple(const Triple& xyz) { return py::make_tuple(xyz[0], xyz[1], xyz[2]); }

// Calls a native operation that fills one zeroed triple, and returns it as (x, y, z).
template <void (IMU::*Operation)(float*)>
py::tuple readTriple(IMU& device) {
    Triple xyz{};
    (device.*Operation)(xyz.data());
    return toTuple(xyz);
}

// The UTF-8 text of a str, owned by it. A str that has none (a lone surrogate) raises
// Python's UnicodeEncodeError, a ValueError, like any other text that names no mode.
std::string_view utf8(const py::str& text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) {
        throw py::error_already_set();
    }
    return {data, static_cast<std::size_t>(size)};
}

}  // namespace

void registerIMU(py::module_& m) {
    py::class_<IMU, std::shared_ptr<IMU>>(m, "IMU")
        .def(py::init([] { return std::make_shared<IMU>(); }), "Create an IMU instance")
        .def(
            "read",
            [](IMU& device) {
                Triple acceleration{};
                Triple angularVelocity{};
                Triple magneticField{};
                device.read(acceleration.data(), angularVelocity.data(), magneticField.data());
                return py::make_tuple(toTuple(acceleration), toTuple(angularVelocity), toTuple(magneticField));
            },
            "Read acceleration, gyroscope, and magnetometer data")
        .def("get_angular_velocity", &readTriple<&IMU::getAngularVelocity>,
             "Get angular velocity (gyroscope) as (x, y, z) in rad/s")
        .def(
            "get_yaw_rate",
            [](IMU& device) {
                Triple angularVelocity{};
                device.getAngularVelocity(angularVelocity.data());
                return imu::turnRate(angularVelocity, device.turnAxis, device.turnSign);
            },
            "Get angular rate along the configured turn axis in rad/s (default mode: world_z)")
        .def(
            "set_yaw_rate_axis_mode",
            // py::str rather than std::string: bytes are no mode text.
            [](IMU& device, const py::str& mode) {
                const auto parsed = imu::parseTurnAxisMode(utf8(mode));
                device.turnAxis = parsed.axis;
                device.turnSign = parsed.sign;
            },
            py::arg("mode"),
            "Set turn-rate axis mode used by get_yaw_rate(): 'world_z' (default), 'body_x', 'body_y', or 'body_z'")
        .def(
            "get_yaw_rate_axis_mode", [](const IMU& device) { return imu::turnAxisModeName(device.turnAxis); },
            "Get current turn-rate axis mode string")
        .def("get_linear_acceleration", &readTriple<&IMU::getLinearAcceleration>,
             "Get gravity-compensated linear acceleration as (x, y, z) in m/s²")
        .def("get_integrated_velocity", &readTriple<&IMU::getIntegratedVelocity>,
             "Get firmware-integrated velocity as (x, y, z) in m/s")
        .def("reset_integrated_velocity", &IMU::resetIntegratedVelocity,
             "Reset the firmware-integrated velocity accumulator")
        .def("calibrate", &IMU::calibrate, "Calibrate the IMU sensor")
        .def("get_heading", &IMU::getHeading, "Get firmware-computed heading in radians");
}

}  // namespace tessik::bindings::devio

// IMotor and Motor. Motor defines every IMotor method again, with its own docstrings, so
// that its definitions are the ones Python finds first.

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "motor/Motor.hpp"
#include "tessik/devio/motor/IMotor.hpp"
#include "tessik/foundation/MotorCalibration.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

using tessik::devio::motor::IMotor;
using tessik::devio::motor::Motor;
using tessik::foundation::MotorCalibration;

namespace {

// The docstrings that differ between IMotor and Motor; null means none.
struct MotorDocs {
    // Both calls of defineMotorMethods fill these fields with designated initializers, which C++
    // accepts only in declaration order, so moving a field here can mean moving it there too. A
    // null text leaves the method with just the signature line pybind11 generates.
    const char* setVelocity = nullptr;
    const char* moveToPosition = nullptr;
    const char* moveRelative = nullptr;
    const char* getBemf = nullptr;
    const char* isDone = nullptr;
    const char* off = nullptr;
    const char* resetPositionCounter = nullptr;
    const char* setCalibration = nullptr;
};

constexpr const char* kOffDoc = "Disable motor completely (no power, no brake — free-spinning)";
constexpr const char* kResetPositionCounterDoc = "Reset the position counter to zero";

// Options takes up the base class, so the same template serves the IMotor class and the Motor
// class derived from it, and a method added here appears on both.
template <class Class, class... Options>
void defineMotorMethods(py::class_<Class, Options...>& cls, const MotorDocs& docs) {
    // Methods that name an argument get a self record from pybind11 that refuses None. The others,
    // such as get_position and brake, and the two property getters have none here;
    // requireConstructedSelf adds it once registration is over.
    cls.def("set_speed", &Class::setSpeed, py::arg("percent"))
        .def("set_velocity", &Class::setVelocity, py::arg("velocity"), docs.setVelocity)
        .def("move_to_position", &Class::moveToPosition, py::arg("velocity"), py::arg("goal_position"),
             docs.moveToPosition)
        .def("move_relative", &Class::moveRelative, py::arg("velocity"), py::arg("delta_position"),
             docs.moveRelative)
        .def("get_position", &Class::getPosition)
        .def("get_bemf", &Class::getBemf, docs.getBemf)
        .def("is_done", &Class::isDone, docs.isDone)
        .def("brake", &Class::brake)
        .def("off", &Class::off, docs.off)
        .def("reset_position_counter", &Class::resetPositionCounter, docs.resetPositionCounter)
        .def_property_readonly("port", &Class::getPort)
        .def_property_readonly("inverted", &Class::isInverted)
        .def("get_calibration", &Class::getCalibration)
        .def("set_calibration", &Class::setCalibration, py::arg("calibration"), docs.setCalibration);
}

}  // namespace

void registerMotors(py::module_& m) {
    // This must come before Motor, since pybind11 raises an error for a class whose base is not
    // yet registered. No constructor is bound, so calling IMotor from Python raises TypeError.
    py::class_<IMotor> motorInterface(m, "IMotor");
    defineMotorMethods(motorInterface,
                       {.setVelocity = "Set velocity target in BEMF units - firmware handles PID",
                        .moveToPosition = "Move to absolute position at given velocity",
                        .moveRelative = "Move relative position at given velocity",
                        .getBemf = "Read current BEMF velocity value from firmware",
                        .isDone = "Check if position move is complete",
                        .off = kOffDoc,
                        .resetPositionCounter = kResetPositionCounterDoc});

    // The default calibration becomes a Python object here, so MotorCalibration must
    // already be registered (the module entry imports the foundation package first).
    py::class_<Motor, IMotor> motor(m, "Motor");
    // Motor(3) gives port 3, not inverted, with the default calibration, which is one object
    // shared by the calls that omit it. The three static functions take no self, so they can be
    // called on the class without a motor.
    motor
        .def(py::init<std::int32_t, bool, const MotorCalibration&>(), py::arg("port"), py::arg("inverted") = false,
             py::arg("calibration") = MotorCalibration{})
        .def_static("disable_all", &Motor::disableAll)
        .def_static("enable_all", &Motor::enableAll)
        .def_static("send_heartbeat", &Motor::sendHeartbeat,
                    "Send a heartbeat to coprod to keep the hardware watchdog alive.");
    // pybind11 does not join a method to the overloads of a parent class, so each definition here
    // hides IMotor's. The texts left out, set_velocity's for example, are therefore missing on
    // Motor and not taken from IMotor.
    defineMotorMethods(motor, {.off = kOffDoc,
                               .resetPositionCounter = kResetPositionCounterDoc,
                               .setCalibration = "Update motor calibration (including ticks_to_rad)"});
}

}  // namespace tessik::bindings::devio

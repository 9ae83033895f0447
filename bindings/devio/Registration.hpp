#pragma once
// The registration steps of the devio module, one per binding file, in module order.

#include <pybind11/pybind11.h>

namespace tessik::bindings::devio {

void registerIMU(pybind11::module_& m);
void registerSensors(pybind11::module_& m);         // AnalogSensor, DigitalSensor
void registerMotors(pybind11::module_& m);          // IMotor, Motor
void registerServo(pybind11::module_& m);
void registerOdometryBridge(pybind11::module_& m);  // IOdometryBridge, OdometryBridge
void registerPlatform(pybind11::module_& m);        // the devio.platform submodule
void registerSim(pybind11::module_& m);             // the devio.sim submodule
void registerWatchdog(pybind11::module_& m);        // the signal watchdog's hooks in the interpreter
void registerLogging(pybind11::module_& m);         // the console's log level

}  // namespace tessik::bindings::devio

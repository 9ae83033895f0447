#pragma once
// The parts of the devio.sim submodule, one per binding file, registered by registerSim.

#include <pybind11/pybind11.h>

namespace tessik::bindings::devio {

void registerSimObjects(pybind11::module_& sim);  // ObjectShape, Object, Box, Cylinder
void registerSimTypes(pybind11::module_& sim);    // Pose, shapes, World, sensors, wheels, Robot
void registerSimState(pybind11::module_& sim);    // mock state records, noise seed, reset
void registerContacts(pybind11::module_& sim);    // Contact, ContactEvent
void registerSimulator(pybind11::module_& sim);   // VirtualClock, Simulator
void registerSimPicture(pybind11::module_& sim);  // Simulator.svg, Simulator.save_picture
void registerSimTimeline(pybind11::module_& sim);  // TimelineSample, Simulator.timeline
void registerSimObjectStates(pybind11::module_& sim);  // ObjectState, Simulator.objects
// devio.sim as an importable package with its Python half in devio/sim next to the extension
void registerSimPackage(pybind11::module_& devio, pybind11::module_& sim);

}  // namespace tessik::bindings::devio

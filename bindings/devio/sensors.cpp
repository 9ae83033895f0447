#include "Registration.hpp"

namespace tessik::bindings::devio {

void registerSensors(pybind11::module_& m) {}

}  // namespace tessik::bindings::devio

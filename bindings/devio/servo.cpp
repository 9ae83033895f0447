#include "Registration.hpp"

namespace tessik::bindings::devio {

void registerServo(pybind11::module_& m) {}

}  // namespace tessik::bindings::devio

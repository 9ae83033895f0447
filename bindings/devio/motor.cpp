#include "Registration.hpp"

namespace tessik::bindings::devio {

void registerMotors(pybind11::module_& m) {}

}  // namespace tessik::bindings::devio

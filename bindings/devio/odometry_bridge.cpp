#include "Registration.hpp"

namespace tessik::bindings::devio {

void registerOdometryBridge(pybind11::module_& m) {}

}  // namespace tessik::bindings::devio

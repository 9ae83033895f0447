#include "Registration.hpp"

namespace tessik::bindings::devio {

void registerIMU(pybind11::module_& m) {}

}  // namespace tessik::bindings::devio

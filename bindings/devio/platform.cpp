#include "Registration.hpp"

namespace tessik::bindings::devio {

void registerPlatform(pybind11::module_& m) {}

}  // namespace tessik::bindings::devio

#pragma once
// Whether the running interpreter is the minor version the module was compiled for.

#include <cstring>

#include <Python.h>

namespace tessik::bindings {

#define TESSIK_STR_(x) #x
#define TESSIK_STR(x) TESSIK_STR_(x)
inline constexpr const char* kCompiledPythonVersion = TESSIK_STR(PY_MAJOR_VERSION) "." TESSIK_STR(PY_MINOR_VERSION);
#undef TESSIK_STR
#undef TESSIK_STR_

// "3.13" must be followed by anything but a digit, so "3.13.0" and "3.13 " pass and "3.130" fails.
inline bool interpreterVersionCompatible(const char* compiled, const char* runtime) {
    const std::size_t length = std::strlen(compiled);
    if (std::strncmp(runtime, compiled, length) != 0) {
        return false;
    }
    const char next = runtime[length];
    return !(next >= '0' && next <= '9');
}

}  // namespace tessik::bindings

#pragma once
// For native loops that may run long with the interpreter lock held: between two units
// of work they call this, so that a signal's Python handler runs (Ctrl-C raising
// KeyboardInterrupt, say) and its exception ends the loop.

#include <pybind11/pybind11.h>

namespace tessik::bindings {

inline void raisePendingSignals() {
    if (PyErr_CheckSignals() != 0) {
        throw pybind11::error_already_set();
    }
}

}  // namespace tessik::bindings

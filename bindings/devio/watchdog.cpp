// The signal watchdog's side in the interpreter. The interpreter keeps a table of its
// own signal handlers and installs them through signal.signal, over whatever the
// watchdog installed when the library loaded. Here its table learns that SIGINT no
// longer raises KeyboardInterrupt, signal.signal keeps the watchdog in front of what a
// program installs, and the interpreter's own end stops the motors before it can end the
// process by a signal (as it does after an uncaught KeyboardInterrupt).
//
// All of it goes through the built-in _signal module: signal.signal calls
// _signal.signal each time, so wrapping that one covers programs that imported signal
// before devio and after, and `import devio` need not load signal (and enum with it).

#include <csignal>
#include <string>

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "watchdog/SignalWatchdog.hpp"

namespace py = pybind11;
using tessik::mock::SignalWatchdog;

namespace tessik::bindings::devio {

namespace {

// The signal number a signal.signal call names, or 0 for any other argument.
int signalNumber(const py::handle& signalnum) {
    if (!PyLong_Check(signalnum.ptr())) {
        return 0;
    }
    int overflow = 0;
    const long number = PyLong_AsLongAndOverflow(signalnum.ptr(), &overflow);
    return overflow == 0 && number > 0 && number < NSIG ? static_cast<int>(number) : 0;
}

}  // namespace

void registerWatchdog(py::module_&) {
    auto signalModule = py::module_::import("_signal");
    py::object install = signalModule.attr("signal");

    try {
        SignalWatchdog::adoptHandler(SIGINT, [&] { install(SIGINT, signalModule.attr("SIG_DFL")); });
    } catch (py::error_already_set& error) {
        // Off the main thread the interpreter's table cannot change; it stays as it was.
        if (!error.matches(PyExc_ValueError)) {
            throw;
        }
    }

    const auto doc = py::str(py::getattr(install, "__doc__", py::str())).cast<std::string>();
    signalModule.attr("signal") = py::cpp_function(
        [install](const py::object& signalnum, const py::object& handler) {
            py::object previous;
            SignalWatchdog::adoptHandler(signalNumber(signalnum), [&] { previous = install(signalnum, handler); });
            return previous;
        },
        py::name("signal"), py::arg("signalnum"), py::arg("handler"), py::doc(doc.c_str()));

    Py_AtExit(SignalWatchdog::stop);
}

}  // namespace tessik::bindings::devio

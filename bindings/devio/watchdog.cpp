// The signal watchdog's side in the interpreter. The interpreter keeps a table of its
// own signal handlers and installs them through _signal.signal, over whatever the
// watchdog installed when the library loaded. Here its table learns that SIGINT no
// longer raises KeyboardInterrupt, every install of a handler keeps the watchdog in
// front of it, and the interpreter's own end stops the motors before it can end the
// process by a signal (as it does after an uncaught KeyboardInterrupt).
//
// The built-in _signal.signal itself is made to adopt what it installs: its function
// object is given a description of its own whose function wraps the interpreter's.
// signal.signal calls it, and so does any reference to it taken before devio loaded,
// so every route a program has to a handler follows the motor stop; and `import devio`
// need not load signal (and enum with it).

#include <csignal>
#include <exception>
#include <stdexcept>

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "watchdog/SignalWatchdog.hpp"

namespace py = pybind11;
using tessik::mock::SignalWatchdog;

namespace tessik::bindings::devio {

namespace {

// The signal number a _signal.signal call names, or 0 for any other argument.
int signalNumber(PyObject* signalnum) {
    if (!PyLong_Check(signalnum)) {
        return 0;
    }
    int overflow = 0;
    const long number = PyLong_AsLongAndOverflow(signalnum, &overflow);
    return overflow == 0 && number > 0 && number < NSIG ? static_cast<int>(number) : 0;
}

// The interpreter's own function behind _signal.signal, and the description that puts
// adoptingSignal in its place.
PyCFunctionFast interpreterSignal = nullptr;
PyMethodDef adoptingSignalDef{};

PyObject* adoptingSignal(PyObject* module, PyObject* const* args, Py_ssize_t nargs) {
    PyObject* previous = nullptr;
    try {
        SignalWatchdog::adoptHandler(nargs > 0 ? signalNumber(args[0]) : 0,
                                     [&] { previous = interpreterSignal(module, args, nargs); });
    } catch (const std::exception& error) {
        Py_XDECREF(previous);
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return nullptr;
    }
    return previous;
}

}  // namespace

void registerWatchdog(py::module_&) {
    auto signalModule = py::module_::import("_signal");
    py::object install = signalModule.attr("signal");
    if (!PyCFunction_CheckExact(install.ptr()) || PyCFunction_GET_FLAGS(install.ptr()) != METH_FASTCALL) {
        throw std::runtime_error("_signal.signal is not the interpreter's built-in function: "
                                 "the motor stop cannot stay in front of the program's signal handlers");
    }
    auto* function = reinterpret_cast<PyCFunctionObject*>(install.ptr());
    if (function->m_ml != &adoptingSignalDef) {
        interpreterSignal = reinterpret_cast<PyCFunctionFast>(reinterpret_cast<void (*)()>(function->m_ml->ml_meth));
        adoptingSignalDef = *function->m_ml;
        adoptingSignalDef.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(adoptingSignal));
        function->m_ml = &adoptingSignalDef;
    }

    try {
        install(SIGINT, signalModule.attr("SIG_DFL"));
    } catch (py::error_already_set& error) {
        // Off the main thread the interpreter's table cannot change; it stays as it was.
        if (!error.matches(PyExc_ValueError)) {
            throw;
        }
    }

    Py_AtExit(SignalWatchdog::stop);
}

}  // namespace tessik::bindings::devio

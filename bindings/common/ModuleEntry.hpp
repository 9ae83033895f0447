#pragma once
// The module entry shared by every tessik extension module: version test, module
// creation, docstring, then the module's own registration, with one error path. The
// classes the registration adds act only on objects their constructors made.

#include <cstring>
#include <string_view>

#include <pybind11/pybind11.h>

#include "ConstructedSelf.hpp"
#include "InterpreterVersion.hpp"

namespace tessik::bindings {

// Runs the entry steps for a module whose registration is `registerContents`.
// Returns a new reference to the module, or null with a Python exception set.
template <class Register>
PyObject* moduleEntry(const char* name, const char* doc, PyModuleDef& def, Register&& registerContents) {
    const char* runtime = Py_GetVersion();
    if (!interpreterVersionCompatible(kCompiledPythonVersion, runtime)) {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, "
                     "but the interpreter version is incompatible: %s.",
                     kCompiledPythonVersion, runtime);
        return nullptr;
    }
    pybind11::detail::get_internals();
    auto module = pybind11::module_::create_extension_module(name, nullptr, &def);
    try {
        module.doc() = doc;
        const auto before = registeredTypes();
        registerContents(module);
        requireConstructedSelf(before);
        return module.release().ptr();
    } catch (pybind11::error_already_set& e) {
        // The cause keeps its own traceback; the half-built module is released with `module`.
        pybind11::raise_from(e, PyExc_ImportError, "initialization failed");
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
}

}  // namespace tessik::bindings

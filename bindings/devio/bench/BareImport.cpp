// The baseline of the import benchmark: a module entry like devio's that imports the same
// foundation package and registers nothing, so a ratio shows what devio's own library
// and classes add to an import.

#include <pybind11/pybind11.h>

#include "ModuleEntry.hpp"

namespace py = pybind11;

namespace {

PyModuleDef bareImportDef{};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_devio_bench_bare_import() {
    return tessik::bindings::moduleEntry("devio_bench_bare_import", "Baseline of the import benchmark",
                                         bareImportDef, [](py::module_&) { py::module_::import("ostrel.foundation"); });
}

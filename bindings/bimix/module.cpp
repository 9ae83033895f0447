// Module entry of bimix: the result record, then the clustering class. Imports nothing.

#include <cstdint>

#include <pybind11/pybind11.h>

#include "FloatArrayCaster.hpp"
#include "ModuleEntry.hpp"
#include "PendingSignals.hpp"
#include "tessik/bimix/Bimix.hpp"

namespace py = pybind11;
using tessik::bimix::Bimix;
using tessik::bimix::BimixResult;
using tessik::bindings::bimix::FloatArray;

namespace {

void registerBimix(py::module_& m) {
    py::class_<BimixResult>(m, "BimixResult")
        .def(py::init<>())
        .def_readwrite("centroid1", &BimixResult::centroid1)
        .def_readwrite("centroid2", &BimixResult::centroid2);

    py::class_<Bimix>(m, "Bimix")
        .def(py::init<std::int32_t>(), py::arg("max_iterations") = 10)
        .def(
            "fit",
            [](const Bimix& self, const FloatArray& data) {
                // Many passes over much data hold the interpreter lock for long: Ctrl-C ends them.
                return self.fit(data.values(), tessik::bindings::raisePendingSignals);
            },
            py::arg("data"));
}

PyModuleDef bimixDef{};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_bimix() {
    return tessik::bindings::moduleEntry("bimix", "Python bindings for tessik-bimix", bimixDef, registerBimix);
}

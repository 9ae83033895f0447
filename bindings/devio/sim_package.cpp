// devio.sim as a package: the native submodule is importable by name (`import devio.sim`,
// `python -m devio.sim`), finds its Python half in the folder devio/sim next to this
// extension, and resolves the names that half defines on first use, so `import devio`
// loads no Python code of its own.

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <pybind11/pybind11.h>

#include "SimRegistration.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

namespace {

// The folder this extension was loaded from; the loader knows it, the module does not
// yet (__file__ is set only after the module entry returns).
std::filesystem::path extensionFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&extensionFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

void registerSimPackage(py::module_& devio, py::module_& sim) {
    const auto folder = extensionFolder();
    const std::string devioPath = (folder / "devio").string();
    const std::string simPath = (folder / "devio" / "sim").string();

    devio.attr("__path__") = py::list(py::make_tuple(devioPath));
    sim.attr("__path__") = py::list(py::make_tuple(simPath));
    // The import record that `python -m devio.sim` looks the package up by. Its class
    // comes from the import system's own frozen module, always loaded, rather than from
    // importlib.machinery, which `import devio` would otherwise have to load.
    auto record = py::module_::import("_frozen_importlib")
                      .attr("ModuleSpec")("devio.sim", py::none(), py::arg("is_package") = true);
    record.attr("submodule_search_locations") = sim.attr("__path__");
    sim.attr("__spec__") = record;
    py::module_::import("sys").attr("modules")["devio.sim"] = sim;

    // Names of the Python half (the runner, virtual time, ...) come from devio.sim._api;
    // so do __all__ and dir(), which help() reads, so that they list those names too.
    py::handle module = sim;
    auto publicNames = [module] {
        py::list names;
        for (const auto& item : module.attr("__dict__").cast<py::dict>()) {
            const auto name = item.first.cast<std::string>();
            if (name.rfind('_', 0) != 0) {
                names.append(item.first);
            }
        }
        for (const auto& name : py::module_::import("devio.sim._api").attr("__all__")) {
            names.append(name);
        }
        return names;
    };
    sim.attr("__getattr__") = py::cpp_function(
        [publicNames](const std::string& name) -> py::object {
            if (name == "__all__") {
                return publicNames();
            }
            if (name.size() < 4 || name.rfind("__", 0) != 0) {
                auto api = py::module_::import("devio.sim._api");
                if (py::hasattr(api, name.c_str())) {
                    return api.attr(name.c_str());
                }
            }
            throw py::attribute_error("module 'devio.sim' has no attribute '" + name + "'");
        },
        py::arg("name"));
    sim.attr("__dir__") = py::cpp_function([module, publicNames] {
        py::list names = py::list(module.attr("__dict__"));
        names.attr("extend")(publicNames());
        return py::module_::import("builtins").attr("sorted")(py::module_::import("builtins").attr("set")(names));
    });
}

}  // namespace tessik::bindings::devio

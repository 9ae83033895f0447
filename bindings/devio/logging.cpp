// The console's share of devio's log: how much of it a command line shows.

#include <array>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "Registration.hpp"
#include "tessik/logging/Log.hpp"
#include "tessik/logging/Setup.hpp"

namespace py = pybind11;

namespace tessik::bindings::devio {

namespace {

// The names a log line shows for its level, by logging::Level.
constexpr std::array<std::string_view, 7> kLevelNames{"trace", "debug",    "info", "warning",
                                                      "error", "critical", "off"};

}  // namespace

void registerLogging(py::module_& m) {
    m.def(
        "set_console_log_level",
        [](const std::string& level) {
            for (std::size_t value = 0; value < kLevelNames.size(); ++value) {
                if (kLevelNames[value] == level) {
                    logging::setConsoleLevel(static_cast<int>(value));
                    return;
                }
            }
            throw py::value_error("log level must be trace, debug, info, warning, error, critical or off, not '" +
                                  level + "'");
        },
        py::arg("level"),
        "Shows only lines at `level` and above on the console (trace, debug, info, warning, error, critical or "
        "off; trace, everything, at first). The log file keeps every line.");
}

}  // namespace tessik::bindings::devio

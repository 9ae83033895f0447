#pragma once
// Python-style reprs for the devio.sim records: `Name(a=1.0, b='x')`, numbers in their
// shortest form (so a 32-bit 0.03 reads 0.03, not 0.029999999329447746).

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <pybind11/pybind11.h>

namespace tessik::bindings::devio {

inline std::string number(float value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";  // as Python writes a whole float
    }
    return text;
}

// A 32-bit default as the double of its shortest text: signatures show 0.03, and 0.03
// converts back to the same float.
inline pybind11::float_ shown(float value) { return pybind11::float_(pybind11::str(number(value))); }

class Repr {
public:
    explicit Repr(std::string_view type) : text(type) { text += '('; }

    Repr& value(std::string_view shown) {
        separate();
        text += shown;
        return *this;
    }
    Repr& field(std::string_view name, std::string_view shown) {
        separate();
        text += fmt::format("{}={}", name, shown);
        return *this;
    }
    Repr& field(std::string_view name, float shown) { return field(name, number(shown)); }
    // Only when it differs from the default, so a description shows what was chosen.
    Repr& changed(std::string_view name, float shown, float fallback) {
        return shown == fallback ? *this : field(name, shown);
    }
    std::string str() const { return text + ')'; }

private:
    void separate() {
        if (!first) {
            text += ", ";
        }
        first = false;
    }

    std::string text;
    bool first = true;
};

}  // namespace tessik::bindings::devio

#pragma once
// The outcome of a health-check probe: one status per component and the overall verdict.

#include <string>
#include <vector>

#include "tessik/devio/platform/Component.hpp"

namespace tessik::devio::platform {

struct ComponentStatus {
    Component component{};
    bool ok = false;     // the component answered
    std::string detail;  // free-form explanation from the check; may be empty
};

// One line, e.g. "<ComponentStatus imu ok=True detail='mock: ok'>"; the detail part only when
// there is one, inserted verbatim.
std::string repr(const ComponentStatus& status);

struct ProbeResult {
    bool ok = false;  // false when a required component failed
    std::vector<ComponentStatus> components;  // in probe order

    // Copies of the entries that are not ok, in probe order.
    std::vector<ComponentStatus> failed_components() const;

    // "Platform probe: OK|FAILED" and one "  - name: ok|FAIL (detail)" line per entry, each
    // line ending in a line feed.
    std::string summary() const;
};

}  // namespace tessik::devio::platform

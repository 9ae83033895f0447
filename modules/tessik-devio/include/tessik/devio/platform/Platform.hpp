#pragma once
// Entry point of the hardware health check. On the mock platform a component fails only
// when a test has forced it to, through set_mock_probe_failure.

#include "tessik/devio/platform/Component.hpp"
#include "tessik/devio/platform/ProbeOptions.hpp"
#include "tessik/devio/platform/ProbeResult.hpp"

namespace tessik::devio::platform {

class Platform {
public:
    Platform() = delete;

    // Checks STM32_BRIDGE, IMU and MOTORS in that order; a failed component is reported in
    // the result, never thrown.
    static ProbeResult probe(const ProbeOptions& options);

    // Probes and throws ProbeFailedError (after logging the summary) when the result is not ok.
    static void require_healthy(const ProbeOptions& options);

    // Forces (fail = true) or clears a failure of `component` in later probes.
    // Throws std::invalid_argument for a value outside STM32_BRIDGE..MOTORS.
    static void set_mock_probe_failure(Component component, bool fail);

    static void clear_mock_probe_failures();
};

}  // namespace tessik::devio::platform

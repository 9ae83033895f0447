// The health check on the mock platform: the records' text, the forced-failure table
// and the probe run.

#include "tessik/devio/platform/Platform.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "tessik/devio/platform/ProbeFailedError.hpp"
#include "tessik/logging/Log.hpp"

namespace tessik::devio::platform {

namespace {

constexpr std::array<std::string_view, 3> kComponentNames{"stm32_bridge", "imu", "motors"};

// Failures that tests force on the mock checks, indexed by Component value. The lock is
// held for one entry at a time, never across a probe or while logging.
std::mutex mock_probe_mutex;
std::array<bool, kComponentNames.size()> forcedFailures{};

bool isKnown(Component component) { return static_cast<std::size_t>(component) < forcedFailures.size(); }

bool isForcedToFail(Component component) {
    std::lock_guard lock(mock_probe_mutex);
    return forcedFailures[static_cast<std::size_t>(component)];
}

ComponentStatus checkMock(Component component) {
    const bool forced = isForcedToFail(component);
    return {component, !forced, forced ? "mock: forced failure" : "mock: ok"};
}

}  // namespace

std::string_view component_name(Component component) {
    return isKnown(component) ? kComponentNames[static_cast<std::size_t>(component)] : "unknown";
}

std::string repr(const ComponentStatus& status) {
    std::string text = fmt::format("<ComponentStatus {} ok={}", component_name(status.component),
                                   status.ok ? "True" : "False");
    if (!status.detail.empty()) {
        fmt::format_to(std::back_inserter(text), " detail='{}'", status.detail);
    }
    return text + ">";
}

std::vector<ComponentStatus> ProbeResult::failed_components() const {
    std::vector<ComponentStatus> failed;
    for (const auto& status : components) {
        if (!status.ok) {
            failed.push_back(status);
        }
    }
    return failed;
}

std::string ProbeResult::summary() const {
    std::string text = fmt::format("Platform probe: {}\n", ok ? "OK" : "FAILED");
    auto out = std::back_inserter(text);
    for (const auto& status : components) {
        fmt::format_to(out, "  - {}: {}", component_name(status.component), status.ok ? "ok" : "FAIL");
        if (!status.detail.empty()) {
            fmt::format_to(out, " ({})", status.detail);
        }
        text += '\n';
    }
    return text;
}

ProbeResult Platform::probe(const ProbeOptions& options) {
    const std::array<std::pair<Component, bool>, 3> checks{{
        {Component::STM32_BRIDGE, options.require_stm32},
        {Component::IMU, options.require_imu},
        {Component::MOTORS, options.require_motors},
    }};
    ProbeResult result;
    result.components.reserve(checks.size());
    bool requiredFailed = false;
    for (const auto& [component, required] : checks) {
        const auto& status = result.components.emplace_back(checkMock(component));
        requiredFailed = requiredFailed || (required && !status.ok);
    }
    result.ok = !requiredFailed;
    return result;
}

void Platform::require_healthy(const ProbeOptions& options) {
    auto result = probe(options);
    if (!result.ok) {
        TESSIK_LOG(error, "[Platform] probe failed:\n{}", result.summary());
        throw ProbeFailedError(std::move(result));
    }
    TESSIK_LOG(info, "[Platform] probe ok ({} components)", result.components.size());
}

void Platform::set_mock_probe_failure(Component component, bool fail) {
    // A value outside the table (reachable from Python, whose enumeration accepts any
    // 8-bit integer) would write past it, and silently ignoring it would hide a broken test.
    if (!isKnown(component)) {
        throw std::invalid_argument(
            fmt::format("Unknown platform component: {}", static_cast<int>(component)));
    }
    std::lock_guard lock(mock_probe_mutex);
    forcedFailures[static_cast<std::size_t>(component)] = fail;
}

void Platform::clear_mock_probe_failures() {
    std::lock_guard lock(mock_probe_mutex);
    forcedFailures.fill(false);
}

}  // namespace tessik::devio::platform

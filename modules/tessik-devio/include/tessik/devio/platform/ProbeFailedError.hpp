#pragma once
// Thrown when a platform that must be healthy is not; carries the failed result.

#include <stdexcept>
#include <utility>

#include "tessik/devio/platform/ProbeResult.hpp"

namespace tessik::devio::platform {

class ProbeFailedError : public std::runtime_error {
public:
    // The message is the result's summary, built once here (before the result is moved in).
    explicit ProbeFailedError(ProbeResult result)
        : std::runtime_error(result.summary()), result_(std::move(result)) {}

    const ProbeResult& result() const noexcept { return result_; }

private:
    ProbeResult result_;
};

}  // namespace tessik::devio::platform

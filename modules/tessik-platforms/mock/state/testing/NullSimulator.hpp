#pragma once
// A simulator that ignores every command and reads neutral values, for test fakes that
// override only the operations their test looks at.

#include <cstdint>
#include <optional>

#include "state/ISimulator.hpp"

namespace tessik::mock::testing {

struct NullSimulator : ISimulator {
    void step(float) override {}
    void setMotorPercent(std::uint8_t, std::int32_t) override {}
    void setMotorVelocity(std::uint8_t, std::int32_t) override {}
    std::int32_t motorPosition(std::uint8_t) override { return 0; }
    std::int32_t motorBemf(std::uint8_t) override { return 0; }
    std::optional<std::uint16_t> analogValue(std::uint8_t) override { return std::nullopt; }
    sim::SimPose pose() const override { return {}; }
    float yawRate() const override { return 0.0f; }
};

}  // namespace tessik::mock::testing

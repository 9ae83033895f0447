#pragma once
// What the mock hardware state asks of an attached simulator. Every call is made with
// the state's simulator mutex held, so implementations need no locking of their own.

#include <cstdint>
#include <optional>

#include "sim/physics/SimPose.hpp"

namespace tessik::mock {

class ISimulator {
public:
    virtual ~ISimulator() = default;

    virtual void step(float dt) = 0;                                       // seconds
    virtual void setMotorPercent(std::uint8_t port, std::int32_t percent) = 0;
    virtual void setMotorVelocity(std::uint8_t port, std::int32_t velocity) = 0;  // BEMF units
    virtual std::int32_t motorPosition(std::uint8_t port) = 0;              // encoder ticks
    virtual std::int32_t motorBemf(std::uint8_t port) = 0;
    virtual std::optional<std::uint16_t> analogValue(std::uint8_t port) = 0;
    virtual sim::SimPose pose() const = 0;
    virtual float yawRate() const = 0;
};

}  // namespace tessik::mock

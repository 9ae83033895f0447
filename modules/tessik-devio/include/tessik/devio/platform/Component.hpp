#pragma once
// The hardware components that a health-check probe looks at.

#include <cstdint>
#include <string_view>

namespace tessik::devio::platform {

enum class Component : std::uint8_t {
    STM32_BRIDGE = 0,  // the coprocessor bridge
    IMU = 1,
    MOTORS = 2,
};

// Lower-case display name ("stm32_bridge", "imu", "motors"); "unknown" for any other value.
std::string_view component_name(Component component);

}  // namespace tessik::devio::platform

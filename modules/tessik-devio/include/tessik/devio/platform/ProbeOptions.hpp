#pragma once
// What a health-check probe requires, and how long each check may take.

#include <cstdint>

namespace tessik::devio::platform {

struct ProbeOptions {
    // Time allowed per check, in ms. The mock checks answer at once and ignore them.
    std::int32_t stm32_timeout_ms = 1500;
    std::int32_t imu_timeout_ms = 1500;
    std::int32_t motor_timeout_ms = 500;

    // Whether a failure of that component makes the whole probe fail.
    bool require_stm32 = true;
    bool require_imu = true;
    bool require_motors = false;
};

}  // namespace tessik::devio::platform

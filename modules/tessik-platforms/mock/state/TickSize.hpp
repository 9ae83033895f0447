#pragma once
// A motor's calibrated encoder tick size against the tick size of the simulated wheel on
// its port: an attached simulator counts ticks with its wheel's, so the two must agree.

#include <cstdint>

namespace tessik::mock {

// Throws std::invalid_argument naming the port and both values, in rad per tick, unless
// they agree to the precision of the wheel's 32-bit value.
void requireSameTickSize(std::int32_t port, double calibrationRadPerTick, float wheelRadPerTick);

}  // namespace tessik::mock

/*
 * Throws when a motor's calibrated tick size differs from the simulated wheel's by more than a
 * millionth of the wheel's value.
 */
#include "state/TickSize.hpp"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace tessik::mock {

void requireSameTickSize(std::int32_t port, double calibrationRadPerTick, float wheelRadPerTick) {
    const double wheel = wheelRadPerTick;
    // A NaN on either side fails this comparison and so throws as well.
    if (std::fabs(calibrationRadPerTick - wheel) <= 1e-6 * wheel) {
        return;
    }
    throw std::invalid_argument(fmt::format(
        "Motor port {}: calibration ticks_to_rad {} rad per tick differs from the simulated wheel's rad_per_tick {} "
        "rad per tick; give both the same value",
        port, calibrationRadPerTick, wheelRadPerTick));
}

}  // namespace tessik::mock

#include "tessik/foundation/MotorCalibration.hpp"

#include <stdexcept>

namespace tessik::foundation {

void MotorCalibration::validate() const {
    // Written as positive tests so that a NaN fails the check it meets.
    if (!(ticks_to_rad > 0.0)) {
        throw std::invalid_argument("MotorCalibration: ticks_to_rad must be > 0");
    }
    if (!(vel_lpf_alpha >= 0.0 && vel_lpf_alpha <= 1.0)) {
        throw std::invalid_argument("MotorCalibration: vel_lpf_alpha must be in [0, 1]");
    }
}

}  // namespace tessik::foundation

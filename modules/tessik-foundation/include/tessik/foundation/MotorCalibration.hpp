#pragma once
// Encoder and velocity-filter calibration of one motor, passed by value.

namespace tessik::foundation {

struct MotorCalibration {
    double ticks_to_rad = 0.004363323129985824;  // pi / 720: 1440 ticks per revolution
    double vel_lpf_alpha = 0.5;

    // Throws std::invalid_argument naming the first field that is out of range.
    void validate() const;

    bool operator==(const MotorCalibration&) const = default;
};

}  // namespace tessik::foundation

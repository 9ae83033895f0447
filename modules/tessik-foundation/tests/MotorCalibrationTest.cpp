/*
 * Checks which calibrations validate() accepts, which message it throws for the rest, and the
 * default values. Each row of the table carries its expected message, and the one parameterized
 * test branches on whether that is empty.
 */
#include "tessik/foundation/MotorCalibration.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using tessik::foundation::MotorCalibration;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kTicks = "MotorCalibration: ticks_to_rad must be > 0";
const std::string kAlpha = "MotorCalibration: vel_lpf_alpha must be in [0, 1]";

struct CalibrationCase {
    double ticks;
    double alpha;
    std::string error;  // empty: accepted
};

class ValidateTest : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(ValidateTest, ChecksTicksFirstThenAlpha) {
    const auto& c = GetParam();
    // Aggregate initialisation follows the member order: ticks_to_rad, then vel_lpf_alpha.
    const MotorCalibration calibration{c.ticks, c.alpha};
    if (c.error.empty()) {
        EXPECT_NO_THROW(calibration.validate());
        return;
    }
    try {
        calibration.validate();
        // Reached only when validate() accepts a bad row; without it such a row would pass
        // unnoticed.
        FAIL() << "expected invalid_argument";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), c.error);
    }
}

// Alpha may equal 0 or 1, but ticks must exceed 0. The row 0.0, 2.0 breaks both rules and expects
// the ticks message, which pins the order of the checks.
INSTANTIATE_TEST_SUITE_P(Cases, ValidateTest,
                         ::testing::Values(CalibrationCase{M_PI / 720, 0.5, ""},
                                           CalibrationCase{1e-9, 0.0, ""},
                                           CalibrationCase{1.0, 1.0, ""},
                                           CalibrationCase{0.0, 0.5, kTicks},
                                           CalibrationCase{-1.0, 0.5, kTicks},
                                           CalibrationCase{kNaN, 0.5, kTicks},
                                           CalibrationCase{0.0, 2.0, kTicks},
                                           CalibrationCase{1.0, -0.01, kAlpha},
                                           CalibrationCase{1.0, 1.5, kAlpha},
                                           CalibrationCase{1.0, kNaN, kAlpha}));

TEST(MotorCalibrationTest, DefaultsAreQuarterDegreeTicksAndHalfAlpha) {
    const MotorCalibration calibration;
    // One tick is 360 / 1440 = 0.25 degree, or pi / 720 radians; exact equality catches even a
    // small change of the constant.
    EXPECT_EQ(calibration.ticks_to_rad, 0.004363323129985824);
    EXPECT_EQ(calibration.vel_lpf_alpha, 0.5);
}

}  // namespace

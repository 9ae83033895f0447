// The mock IMU. The real board carries an MPU9250; here every channel comes from the
// mock hardware state, with its noise.

#include <algorithm>
#include <stdexcept>

#include "imu/IMU.hpp"
#include "state/MockHardwareState.hpp"
#include "tessik/logging/Log.hpp"

namespace tessik::devio::imu {

namespace {

using mock::MockHardwareState;

// Set by the first IMU, cleared by the destruction of any. Touched only by constructors
// and destructors, which Python runs under the interpreter lock.
bool imuInitialized = false;

MockHardwareState& hardware() { return MockHardwareState::instance(); }

}  // namespace

IMU::IMU() {
    if (!imuInitialized) {
        imuInitialized = true;
        hardware().ensureReady();
    } else {
        TESSIK_LOG(warn, "IMU is already initialized!");
    }
}

IMU::~IMU() { imuInitialized = false; }

void IMU::read(float* acceleration, float* angularVelocity, float* magneticField) {
    if (acceleration == nullptr || angularVelocity == nullptr || magneticField == nullptr) {
        throw std::runtime_error("IMU read failed! One or more output pointers are null.");
    }
    auto& state = hardware();
    // Nine reads in this order, each with fresh noise.
    acceleration[0] = state.accelX();
    acceleration[1] = state.accelY();
    acceleration[2] = state.accelZ();
    angularVelocity[0] = state.gyroX();
    angularVelocity[1] = state.gyroY();
    angularVelocity[2] = state.gyroZ();
    magneticField[0] = state.magX();
    magneticField[1] = state.magY();
    magneticField[2] = state.magZ();
}

void IMU::calibrate() { TESSIK_LOG(info, "[IMU Mock] Calibration complete (simulated)."); }

// The firmware's heading, linear acceleration and integrated velocity come from an
// attached simulator's motion; without one they are zero.
float IMU::getHeading() { return hardware().imuHeading(); }

void IMU::getAngularVelocity(float* angularVelocity) {
    if (angularVelocity == nullptr) {
        throw std::runtime_error("IMU getAngularVelocity failed! Output pointer is null.");
    }
    auto& state = hardware();
    angularVelocity[0] = state.gyroX();
    angularVelocity[1] = state.gyroY();
    angularVelocity[2] = state.gyroZ();
}

void IMU::getLinearAcceleration(float* linearAcceleration) {
    if (linearAcceleration == nullptr) {
        throw std::runtime_error("IMU getLinearAcceleration failed! Output pointer is null.");
    }
    std::ranges::copy(hardware().linearAcceleration(), linearAcceleration);
}

void IMU::getIntegratedVelocity(float* velocity) {
    if (velocity == nullptr) {
        throw std::runtime_error("IMU getIntegratedVelocity failed! Output pointer is null.");
    }
    std::ranges::copy(hardware().integratedVelocity(), velocity);
}

void IMU::resetIntegratedVelocity() { hardware().resetIntegratedVelocity(); }

bool IMU::isReady() { return true; }

}  // namespace tessik::devio::imu

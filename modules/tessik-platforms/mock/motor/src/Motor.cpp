#include "motor/Motor.hpp"

#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "state/MockHardwareState.hpp"
#include "state/TickSize.hpp"
#include "tessik/devio/PortRegistries.hpp"
#include "tessik/devio/TruncatingCast.hpp"
#include "tessik/logging/Log.hpp"

namespace tessik::devio::motor {

namespace {

using mock::MockHardwareState;
using mock::MotorDirection;

MockHardwareState& hardware() { return MockHardwareState::instance(); }

// The mock state takes the port's low 8 bits; the constructor has checked the range.
std::uint8_t portByte(std::int32_t port) { return static_cast<std::uint8_t>(port); }

void stopPort(std::uint8_t port) { hardware().setMotorCommand(port, MotorDirection::Stopped, 0); }

// An attached simulator counts encoder ticks with its wheel's own tick size, so a motor
// on a wheel's port must be calibrated with the same; the state remembers the live
// motors' tick sizes, so that attaching a simulator can check them too.
void requireSimulatedTickSize(std::int32_t port, const foundation::MotorCalibration& calibration) {
    if (const auto wheel = hardware().simulatedRadPerTick(portByte(port))) {
        mock::requireSameTickSize(port, calibration.ticks_to_rad, *wheel);
    }
}

}  // namespace

Motor::Motor(std::int32_t port, bool inverted, const foundation::MotorCalibration& calibration)
    : port(port), inverted(inverted), calibration(calibration) {
    this->calibration.validate();
    motorPorts.checkRange(port);
    motorPorts.claim(port);
    try {
        hardware().ensureReady();
        requireSimulatedTickSize(port, this->calibration);
        TESSIK_LOG(info, "Mock Motor ctor port={} inverted={}", port, inverted);
        hardware().setMotorTickSize(portByte(port), this->calibration.ticks_to_rad);
    } catch (...) {
        // No destructor runs for a half-built motor, so the claim must not outlive it.
        motorPorts.release(port);
        throw;
    }
}

Motor::~Motor() {
    Motor::brake();
    hardware().setMotorTickSize(portByte(port), std::nullopt);
    motorPorts.release(port);
}

void Motor::setSpeed(std::int32_t percent) {
    if (percent < -100 || percent > 100) {
        throw std::out_of_range("speed -100 - 100");
    }
    auto direction = MotorDirection::Stopped;
    if (percent != 0) {
        const bool forward = (percent > 0) != inverted;
        direction = forward ? MotorDirection::Forward : MotorDirection::Backward;
    }
    const auto duty = static_cast<std::uint32_t>(std::abs(percent)) * 4;
    hardware().setMotorCommand(portByte(port), direction, duty);
}

void Motor::setVelocity(std::int32_t velocity) {
    if (inverted) {
        // -INT32_MIN does not exist; the nearest drive the other way is INT32_MAX.
        velocity = velocity == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                                        : -velocity;
    }
    hardware().setMotorVelocity(portByte(port), velocity);
}

// Position moves run in the coprocessor firmware: an attached simulator runs them on its
// wheels; without one they have no effect and every move reads as done.
void Motor::moveToPosition(std::int32_t velocity, std::int32_t goalPosition) {
    hardware().moveMotorToPosition(portByte(port), velocity, goalPosition);
}

void Motor::moveRelative(std::int32_t velocity, std::int32_t deltaPosition) {
    hardware().moveMotorRelative(portByte(port), velocity, deltaPosition);
}

bool Motor::isDone() { return hardware().motorMoveDone(portByte(port)); }

void Motor::resetPositionCounter() { hardware().resetMotorPosition(portByte(port)); }

std::int32_t Motor::getPosition() { return hardware().motorPosition(portByte(port)); }

std::int32_t Motor::getBemf() { return truncateToInt<std::int32_t>(hardware().motorBemf(portByte(port))); }

// Both record a stop; an attached simulator brakes the wheel on brake() and lets it
// coast on off().
void Motor::brake() {
    stopPort(portByte(port));
    TESSIK_LOG(info, "Mock Motor port={} brake", port);
}

void Motor::off() {
    hardware().coastMotor(portByte(port));
    TESSIK_LOG(info, "Mock Motor port={} off", port);
}

const foundation::MotorCalibration& Motor::getCalibration() const { return calibration; }

void Motor::setCalibration(const foundation::MotorCalibration& newCalibration) {
    newCalibration.validate();
    requireSimulatedTickSize(port, newCalibration);
    calibration = newCalibration;
    hardware().setMotorTickSize(portByte(port), calibration.ticks_to_rad);
    TESSIK_LOG(info, "Mock Motor port={} setCalibration ticks_to_rad={}", port, calibration.ticks_to_rad);
}

std::int32_t Motor::getPort() const { return port; }

bool Motor::isInverted() const { return inverted; }

void Motor::disableAll() {
    for (std::uint8_t p = 0; p < mock::MockHardwareState::kMotorPorts; ++p) {
        stopPort(p);
    }
    TESSIK_LOG(info, "Mock Motor disableAll executed");
}

void Motor::enableAll() { TESSIK_LOG(info, "Mock Motor enableAll executed (no-op on mock)"); }

// The mock has no hardware watchdog to keep alive.
void Motor::sendHeartbeat() {}

}  // namespace tessik::devio::motor

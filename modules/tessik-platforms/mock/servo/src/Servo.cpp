/*
 * Turns servo calls into mode and position writes on the shared mock hardware state. The per-servo
 * calls end in command(), which sends the stored position with the mode, so setPosition() must
 * store its value first.
 */
#include "tessik/devio/servo/Servo.hpp"

#include "state/MockHardwareState.hpp"
#include "tessik/devio/PortRegistries.hpp"
#include "tessik/devio/TruncatingCast.hpp"

namespace tessik::devio::servo {

namespace {

mock::MockHardwareState& hardware() { return mock::MockHardwareState::instance(); }

}  // namespace

Servo::Servo(std::int32_t port) : port(port) {
    // The range check comes before the claim, so a bad port throws without claiming anything.
    servoPorts.checkRange(port);
    servoPorts.claim(port);
    hardware().ensureReady();
}

Servo::~Servo() { servoPorts.release(port); }

void Servo::setPosition(float newPosition) {
    position = newPosition;
    command(ServoMode::Enabled);
}

void Servo::enable() { command(ServoMode::Enabled); }

void Servo::disable() { command(ServoMode::Disabled); }

// The mock has no smooth motion: the move is immediate.
void Servo::setSmoothPosition(float targetDeg, float, std::int32_t) { setPosition(targetDeg); }

void Servo::fullyDisableAll() {
    // Writes the records directly and leaves each servo's stored position alone, so a later
    // enable() sends that position again.
    for (std::uint8_t p = 0; p < mock::MockHardwareState::kServoPorts; ++p) {
        hardware().setServo(p, static_cast<std::uint8_t>(ServoMode::FullyDisabled), 0);
    }
}

void Servo::command(ServoMode mode) {
    hardware().setServo(static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(mode),
                        truncateToInt<std::int16_t>(position));
}

}  // namespace tessik::devio::servo

/*
 * Serves analog readings from the shared mock hardware state and holds a claim on its port from
 * construction to destruction.
 */
#include "tessik/devio/analog/AnalogSensor.hpp"

#include "state/MockHardwareState.hpp"
#include "tessik/devio/PortRegistries.hpp"

namespace tessik::devio::analog {

AnalogSensor::AnalogSensor(std::int32_t port) : port(port) {
    analogPorts.checkRange(port);
    analogPorts.claim(port);
    mock::MockHardwareState::instance().ensureReady();
}

AnalogSensor::~AnalogSensor() { analogPorts.release(port); }

std::uint16_t AnalogSensor::read() {
    // The cast keeps only the low eight bits, so it leans on the constructor's range check.
    return mock::MockHardwareState::instance().analogValue(static_cast<std::uint8_t>(port));
}

}  // namespace tessik::devio::analog

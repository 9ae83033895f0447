/*
 * Serves digital readings from the shared mock hardware state and holds a claim on its port from
 * construction to destruction.
 */
#include "tessik/devio/digital/DigitalSensor.hpp"

#include "state/MockHardwareState.hpp"
#include "tessik/devio/PortRegistries.hpp"

namespace tessik::devio::digital {

DigitalSensor::DigitalSensor(std::int32_t port) : port(port) {
    digitalPorts.checkRange(port);
    digitalPorts.claim(port);
    mock::MockHardwareState::instance().ensureReady();
}

DigitalSensor::~DigitalSensor() { digitalPorts.release(port); }

bool DigitalSensor::read() {
    // The cast keeps only the low eight bits, so it leans on the constructor's range check.
    return mock::MockHardwareState::instance().digitalValue(static_cast<std::uint8_t>(port));
}

}  // namespace tessik::devio::digital

#pragma once
// A digital input (switch, button) on ports 0-15. The platform supplies the implementation.

#include <cstdint>

namespace tessik::devio::digital {

class DigitalSensor {
public:
    // Throws std::out_of_range for a port outside 0-15; a port in use only warns.
    explicit DigitalSensor(std::int32_t port);
    ~DigitalSensor();

    DigitalSensor(const DigitalSensor&) = delete;
    DigitalSensor& operator=(const DigitalSensor&) = delete;

    bool read();

    std::int32_t getPort() const { return port; }

private:
    std::int32_t port;
};

}  // namespace tessik::devio::digital

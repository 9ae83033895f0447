#pragma once
// An analog input with a 10-bit reading (reflectance, distance) on ports 0-5. The
// platform supplies the implementation.

#include <cstdint>

namespace tessik::devio::analog {

class AnalogSensor {
public:
    // Throws std::out_of_range for a port outside 0-5; a port in use only warns.
    explicit AnalogSensor(std::int32_t port);
    virtual ~AnalogSensor();

    AnalogSensor(const AnalogSensor&) = delete;
    AnalogSensor& operator=(const AnalogSensor&) = delete;

    virtual std::uint16_t read();  // 0-1023

    std::int32_t getPort() const { return port; }

private:
    std::int32_t port;
};

}  // namespace tessik::devio::analog

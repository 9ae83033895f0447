#pragma once
// One servo on one servo port (0-4). The platform supplies the implementation.

#include <cstdint>

namespace tessik::devio::servo {

// The mode byte a servo command carries along with its position.
enum class ServoMode : std::uint8_t { FullyDisabled = 0, Disabled = 1, Enabled = 2 };

class Servo {
public:
    // Throws std::out_of_range for a port outside 0-4; a port in use only warns.
    explicit Servo(std::int32_t port);
    ~Servo();

    Servo(const Servo&) = delete;
    Servo& operator=(const Servo&) = delete;

    // Stores the position and enables the output there.
    void setPosition(float position);
    // The last commanded position, not a reading.
    float getPosition() const { return position; }
    void enable();
    void disable();
    // A platform without smooth motion moves at once; speed and easing may be ignored.
    void setSmoothPosition(float targetDeg, float speedDegPerSec, std::int32_t easing);

    std::int32_t getPort() const { return port; }

    // Switches every servo output off; needs no Servo object and leaves their positions alone.
    static void fullyDisableAll();

private:
    void command(ServoMode mode);

    float position = 0.0f;
    std::int32_t port;
};

}  // namespace tessik::devio::servo
